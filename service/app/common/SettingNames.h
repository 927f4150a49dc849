#pragma once
// The service's section of the settings file, and every value that the service reads in it. The
// service names any other at start, in its log and on its error stream, as read by no program (a
// mistyped limit would otherwise do nothing unseen): a setting that the service reads is added
// here too.

namespace vy::common {

inline constexpr const char* kServiceSettingsKey = "service";
inline constexpr const char* kServiceSettingNames[] = {
    "CertUrl",              // the certificate archive's download address
    "CertPassword",         // its password
    "LogFileLimit",         // vy4.log's size before it is renamed
    "LogLockWait",          // milliseconds a line waits for the data folder's lock
    "LogQueueLimit",        // bytes of lines that wait for it
    "FrameBudget",          // bytes of frames held by all sessions
    "OrderFrameLimit",      // the longest print order
    "ViewerLimit",          // viewers that run at once
    "ViewerQueue",          // documents that wait for a viewer
    "QueuedDocumentBytes",  // their bytes together
    "ViewerMemoryCap",      // bytes of data one viewer may hold
    "ViewerCpuCap",         // seconds of CPU time one viewer may use
    "ClosedSessionLimit",   // closed sessions remembered
    "ConnectionLimit",      // connections open at once
    "FirstRequestWait",     // seconds to a connection's first request
};

}  // namespace vy::common
