#pragma once
// Value conversions: the `vstr` to-text family (mostly for log lines) and the from-text
// conversions that the document readers use to read attribute values with a default.
// Numbers are read and written with "." as the decimal separator whatever the locale.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

// A list of texts with name-value items ("name" + separator + "value").
struct StringList {
  std::vector<std::string> items;
  char nameValueSeparator = '=';

  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  const std::string& operator[](size_t i) const { return items[i]; }
  void add(std::string item) { items.push_back(std::move(item)); }
  // The text before the separator; empty when the item has none.
  std::string name(size_t i) const;
  // The text after the separator; empty when the item has none.
  std::string valueFromIndex(size_t i) const;
  // The index of the first item whose name matches, ignoring ASCII case; -1 when none does.
  int indexOfName(std::string_view name) const;
  // The value of the first item with this name; empty when none.
  std::string value(std::string_view name) const;
};

// Rounding to one or two decimals, halves to the even digit, as the drawing code places
// shapes and pictures.
inline double round1(double v) { return std::nearbyint(v * 10.0) / 10.0; }
inline double round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }

struct VPoint {
  int x = 0;
  int y = 0;
};

// A Windows FIXED value: integer part + fraction / 65536.
struct Fixed {
  uint16_t fract = 0;
  int16_t value = 0;
};

std::string vstr(int value);
std::string vstr(unsigned value);
std::string vstr(uint16_t value);
std::string vstr(long value);
std::string vstr(unsigned long value);
std::string vstr(double value);
std::string vstr(float value);
std::string vstr(bool value);
std::string vstr(const char* value);
std::string vstr(std::string_view value);
std::string vstr(const std::string& value);
std::string vstr(VPoint point);
std::string vstr(const std::array<float, 4>& rect);

int strToIntDefault(std::string_view text, int fallback);
// Accepts only finite numbers in range: "inf", "nan" and overflowing texts give the default.
double strToFloatDefault(std::string_view text, double fallback);
// A decimal number, as strToFloatDefault reads one, too large for a double ("1e400"): that
// function gives its fallback for it. A number too small for one ("1e-400") is not.
bool isHugeNumber(std::string_view text);
bool strToBoolDefault(std::string_view text, bool fallback);
bool isYesOrTrue(std::string_view text);
float percentToFloat(std::string_view text);
// The largest integer not above the value; 0 for NaN, clamped to the int range.
int floorToInt(double value);
// The text cut at ";", each piece trimmed; the list's separator is ":".
StringList styleToList(std::string_view text);
float fixedToFloat(Fixed value);
Fixed floatToFixed(float value);

// Text helpers used by the conversions and their callers.
std::string trimBlanks(std::string_view text);
// The same text without its leading and trailing blanks, as a view into it.
std::string_view blankTrimmed(std::string_view text);
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vy
