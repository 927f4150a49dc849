#pragma once
// Small file, trace and text-conversion utilities of the service.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/common/Logger.h"

namespace vy::z {

// Writes the bytes to app-data folder + name (name starts with "/"), 0600. The bytes go to a
// new file beside it that then replaces the old one, so a failed write leaves the old file whole.
std::error_code WriteFile(std::string_view name, std::string_view bytes);

// Information lines "<name>[operands]" and "</name>[operands]" that bracket a piece of work.
void LogStart(std::string_view name, const std::vector<common::Operand>& operands = {});
void LogEnd(std::string_view name, const std::vector<common::Operand>& operands = {});

// What a log or trace line may quote of a text from outside (a frame, an address, a query):
// the text itself up to `limit` bytes, else its first bytes, cut where a character begins, then
// "..." and the whole length in bytes.
inline constexpr size_t excerptBytes = 80;
std::string Excerpt(std::string_view text, size_t limit = excerptBytes);

// Shift JIS (code page 932) to UTF-8; sequences that are not Shift JIS become U+FFFD.
std::string ShiftJIS_to_UTF8_bytes(std::string_view bytes);

}  // namespace vy::z
