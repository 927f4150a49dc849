#pragma once
// How every program reads a whole-number setting, as a table that the tests of each reader
// share: the text in the settings file, and the number read for a setting from 1 up (none when
// the value is refused and the default used).

#include <cstdint>
#include <optional>
#include <string>

namespace vy::test {

struct WholeNumberCase {
  const char* text;
  std::optional<std::uint64_t> value;
  bool pastTop = false;  // refused as more than the most the setting may be
};

// The refusal of `text` for the setting `name` from `least` up to SettingsStore's largest
// number, with `fallback` used.
inline std::string wholeNumberRefusal(const WholeNumberCase& c, const std::string& name,
                                      std::uint64_t least, std::uint64_t fallback) {
  if (c.value) return {};
  const std::string used = ": " + std::to_string(fallback) + " used";
  if (c.pastTop)
    return name + "=" + c.text + " is more than the most it may be, 1000000000000000000" + used;
  return name + "=" + c.text + " is no whole number from " + std::to_string(least) + " up" + used;
}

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
    // The top of every range without a bound of its own, and past it: what is computed from
    // a setting (a sum, the next count) must stay within a signed 64-bit number.
    {"1000000000000000000", 1000000000000000000},
    {"1000000000000000001", std::nullopt, true},
    {"18446744073709551615", std::nullopt, true},
    {"99999999999999999999", std::nullopt, true},
};

}  // namespace vy::test
