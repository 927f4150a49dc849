#pragma once
// Start-up of the log file and the text conversion of the second session generation.

#include <cstdint>
#include <string>
#include <string_view>

namespace vy::common {

// Recreates "vy4.log" in the app-data folder (0600), directs the logger to it at level debug
// and writes the start banner. The file is rotated at "LogFileLimit" bytes of section [service]
// of the settings file (16 MiB unless set), keeping one earlier file, "vy4.log.1".
void InitLog();
// The log's own limits as InitLog set them ("LogFileLimit=... LogQueueLimit=..."), for the line
// that names the limits in force.
std::string& logLimits();

inline constexpr std::uint64_t defaultLogFileLimit = std::uint64_t{16} << 20;
inline constexpr std::uint64_t minLogFileLimit = 4096;
// "LogLockWait" of [service]: the milliseconds a line waits for the data folder's lock that
// another process holds (0 to 60000).
inline constexpr std::uint64_t defaultLogLockWaitMs = 1000;
// "LogQueueLimit" of [service]: the bytes of lines that may wait for that lock (4096 to 1 GiB).
inline constexpr std::uint64_t defaultLogQueueLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t minLogQueueLimit = 4096, maxLogQueueLimit = std::uint64_t{1} << 30;

// Opens "vy4.log" for appending without recreating it, for a copy of the service that ends at
// once and must leave the running copy's log whole; bounded as InitLog's.
void AppendToLog();

// Shift JIS (code page 932) to UTF-8; sequences that are not Shift JIS become U+FFFD.
std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes);

}  // namespace vy::common
