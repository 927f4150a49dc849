#pragma once
// What pages may make the service hold, start and keep: settings of section [service] of the
// settings file, each read once. Each has a floor below which a page could not be served (an
// order ignored, a document refused); a value that is no whole number from its floor up is
// logged and the default used.

#include <cstddef>
#include <cstdint>
#include <string>

#include "SettingsStore.h"

namespace vy::api {

// "OrderFrameLimit": the largest text frame read as an order, in bytes. An order is a few
// hundred bytes; a larger frame is ignored as an invalid one is.
inline constexpr std::uint64_t defaultOrderFrameLimit = 64 << 10;
// Every query, and an order whose base URL runs to a few thousand bytes.
inline constexpr std::uint64_t minOrderFrameLimit = 4 << 10;
// "ViewerLimit": viewers that run at once.
inline constexpr std::uint64_t defaultViewerLimit = 4;
// "ViewerQueue": documents that wait for a viewer.
inline constexpr std::uint64_t defaultViewerQueue = 64;
// "QueuedDocumentBytes": what the documents that wait hold on disk together, in bytes.
inline constexpr std::uint64_t defaultQueuedDocumentBytes = 1ull << 30;
// A document as large as a session may send with the smallest frame budget (Api.h) can wait.
inline constexpr std::uint64_t minQueuedDocumentBytes = 64 << 10;
// "ClosedSessionLimit": closed sessions whose IDs each generation keeps, the most recent ones.
inline constexpr std::uint64_t defaultClosedSessionLimit = 10000;
// "ViewerMemoryCap": the data (heap) one viewer may hold, in bytes; the kernel refuses it more.
// The largest ordinary documents hold about 100 MiB, a run at the viewer's own work limits a few
// hundred; the cap is what holds where those limits miss something.
inline constexpr std::uint64_t defaultViewerMemoryCap = 2ull << 30;
// Below this the viewer could not open an ordinary document and show it.
inline constexpr std::uint64_t minViewerMemoryCap = 256ull << 20;
// "ViewerCpuCap": the CPU time one viewer may use, in seconds, its preview included (a preview
// that waits for the user uses none); at the cap it ends its run as a failed one, and it is
// killed if it still runs a grace later (Process.h). A run at the viewer's own work
// limits takes about 30 s.
inline constexpr std::uint64_t defaultViewerCpuCap = 300;
// The kernel counts CPU time in nanoseconds in 64 bits: the cap and its grace stay far within.
inline constexpr std::uint64_t maxViewerCpuCap = 1'000'000'000;

// The value of the setting, or `fallback` when it is not set or no whole number from `least` to
// `most` (SettingsStore::readNumber).
std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback,
                             std::uint64_t least = 1,
                             std::uint64_t most = SettingsStore::kLargestNumber);

std::uint64_t orderFrameLimit();
std::size_t closedSessionLimit();
std::uint64_t viewerMemoryCap();
std::uint64_t viewerCpuCap();

// Reads every setting above and the frame budget (Api.h) now, so that one refused is logged at
// start rather than at its first use; the values in force, as "Name=value" items.
std::string readLimits();

}  // namespace vy::api
