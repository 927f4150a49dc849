#pragma once
// How every program reads a whole-number setting, as a table that the tests of each reader
// share: the text in the settings file, and the number read for a setting from 1 up (none when
// the value is refused and the default used).

#include <cstdint>
#include <optional>

namespace vy::test {

struct WholeNumberCase {
  const char* text;
  std::optional<std::uint64_t> value;
};

inline constexpr WholeNumberCase kWholeNumberCases[] = {
    {"50000", 50000},
    {"1", 1},
    // Blanks around the digits are the editor's, not the number's.
    {" 50000", 50000},
    {"50000 \t", 50000},
    {"007", 7},
    {"abc", std::nullopt},
    {"-5", std::nullopt},
    {"+300000", std::nullopt},
    {"0", std::nullopt},
    {"50,000", std::nullopt},
    {"50 000", std::nullopt},
    {"0x100", std::nullopt},
    {"1e5", std::nullopt},
    {"50000.5", std::nullopt},
    {"300000.0", std::nullopt},
    {"16 MiB", std::nullopt},
    // Past every whole number that a setting can hold.
    {"99999999999999999999", std::nullopt},
};

}  // namespace vy::test
