#pragma once
// What pages may make the service hold, start and keep: settings of section [service] of the
// settings file, each read at its first use. A value that is no whole number above zero is
// logged and the default used.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vy::api {

// "OrderFrameLimit": the largest text frame read as an order, in bytes. An order is a few
// hundred bytes; a larger frame is ignored as an invalid one is.
inline constexpr std::uint64_t defaultOrderFrameLimit = 64 << 10;
// "ViewerLimit": viewers that run at once.
inline constexpr std::uint64_t defaultViewerLimit = 4;
// "ViewerQueue": documents that wait for a viewer.
inline constexpr std::uint64_t defaultViewerQueue = 64;
// "QueuedDocumentBytes": what the documents that wait hold on disk together, in bytes.
inline constexpr std::uint64_t defaultQueuedDocumentBytes = 1ull << 30;
// "ClosedSessionLimit": closed sessions whose IDs each generation keeps, the most recent ones.
inline constexpr std::uint64_t defaultClosedSessionLimit = 10000;

// The value of the setting, or `fallback` when it is not set or no whole number above zero.
std::uint64_t serviceSetting(const std::string& name, std::uint64_t fallback);

std::uint64_t orderFrameLimit();
std::size_t closedSessionLimit();

}  // namespace vy::api
