/*
 * Converts between text and numbers, flags, name/value lists and fixed-point values. The number
 * parsers trim blanks, drop a leading plus and must use up the whole remaining text; otherwise
 * they return the caller's fallback, or false in isHugeNumber. The vstr overloads go the other way
 * and give one text form per type. Letter case is folded for ASCII only, and list lookups and flag
 * words both rely on that. The functions hold no state of their own.
 */
#include "uTypeConv.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace vy {

// Splits at the first separator, so a value may hold more of them: with ':' the item "a:b:c" has
// the name "a" and the value "b:c". The index must be below items.size().
std::string StringList::name(size_t i) const {
  size_t pos = items[i].find(nameValueSeparator);
  return pos == std::string::npos ? std::string() : items[i].substr(0, pos);
}

std::string StringList::valueFromIndex(size_t i) const {
  size_t pos = items[i].find(nameValueSeparator);
  return pos == std::string::npos ? std::string() : items[i].substr(pos + 1);
}

// The first match wins when a name occurs twice. Items without a separator have no name and are
// passed over, even when an empty name is wanted.
int StringList::indexOfName(std::string_view wanted) const {
  for (size_t i = 0; i < items.size(); ++i) {
    size_t pos = items[i].find(nameValueSeparator);
    if (pos != std::string::npos &&
        equalsIgnoreCase(std::string_view(items[i]).substr(0, pos), wanted))
      return static_cast<int>(i);
  }
  return -1;
}

// An absent name and a name with an empty value both give empty text; indexOfName tells them
// apart.
std::string StringList::value(std::string_view wanted) const {
  int i = indexOfName(wanted);
  return i < 0 ? std::string() : valueFromIndex(static_cast<size_t>(i));
}

std::string vstr(int value) { return std::to_string(value); }
std::string vstr(unsigned value) { return std::to_string(value); }
std::string vstr(uint16_t value) { return std::to_string(value); }
std::string vstr(long value) { return std::to_string(value); }
std::string vstr(unsigned long value) { return std::to_string(value); }

std::string vstr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[40];
  // Fifteen significant digits hide the binary rounding of a double, so 0.1 prints as "0.1".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  // The general form with an exponent reads "1E20" / "1E-7", as the log lines always had it.
  std::string text = buffer;
  size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = exponent[0] == '-';
  exponent.erase(0, 1);
  // printf writes at least two exponent digits, so 1e-7 arrives as "1e-07" and leaves as "1E-7".
  // The bound keeps the last digit even if all are zeros.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "E" + (negative ? "-" : "") + exponent;
}

// Widening shows the float's own rounding: 0.1f prints as "0.100000001490116", while 2.5f stays
// "2.5".
std::string vstr(float value) { return vstr(static_cast<double>(value)); }
std::string vstr(bool value) { return value ? "true" : "false"; }
// Without this overload a string literal would convert to bool and print as "true". A null pointer
// gives empty text.
std::string vstr(const char* value) { return value ? value : ""; }
std::string vstr(std::string_view value) { return std::string(value); }
std::string vstr(const std::string& value) { return value; }
std::string vstr(VPoint point) { return vstr(point.x) + "/" + vstr(point.y); }

std::string vstr(const std::array<float, 4>& rect) {
  return vstr(rect[0]) + "/" + vstr(rect[1]) + "/" + vstr(rect[2]) + "/" + vstr(rect[3]);
}

// The result points into the caller's text and must not outlive it. Control characters count as
// blanks; the unsigned comparison keeps UTF-8 bytes from 0x80 up from being taken for them.
std::string_view blankTrimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::string trimBlanks(std::string_view text) { return std::string(blankTrimmed(text)); }

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Letters outside ASCII must match byte for byte. Folding keeps the length, so texts of different
// size are told apart without copying.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

int strToIntDefault(std::string_view text, int fallback) {
  std::string t = trimBlanks(text);
  std::string_view v = t;
  // from_chars accepts a leading minus but no plus.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+') return fallback;
  int value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // Both checks are needed: "99999999999" fails by range, while "1.0" parses as 1 but stops at the
  // point.
  if (ec != std::errc() || end != v.data() + v.size()) return fallback;
  return value;
}

double strToFloatDefault(std::string_view text, double fallback) {
  std::string t = trimBlanks(text);
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+') return fallback;
  // from_chars would read "inf", "nan" and hexadecimal floats: only decimal numbers count.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return fallback;
  double value = 0;
  auto [end, ec] =
      std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  // from_chars always reads a decimal point, whatever the locale, so "1,5" never gets here. A
  // number out of range, such as "1e999", ends in the fallback.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return fallback;
  return value;
}

// Tells a number too large for a double from other text that strToFloatDefault refuses, using the
// same trimming and character filter.
bool isHugeNumber(std::string_view text) {
  std::string t = trimBlanks(text);
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+') return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double value = 0;
  auto [end, ec] =
      std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (ec != std::errc::result_out_of_range || end != v.data() + v.size()) return false;
  // Out of range either way: too large when the first significant digit, moved by the
  // exponent, stands before the decimal point.
  if (v[0] == '-') v.remove_prefix(1);
  const size_t mark = v.find_first_of("eE");
  const std::string_view mantissa = v.substr(0, mark);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  // `place` is the position of the first significant digit relative to the point: 6 for "123456",
  // 1 for "1.5", -2 for "0.001". For "0.001e312" the exponent lifts it to 310, which is huge;
  // "0.0001e-320" ends at -323, which is not.
  int64_t place = first < point ? int64_t(point - first) : -int64_t(first - point - 1);
  if (mark != std::string_view::npos) {
    std::string_view exponent = v.substr(mark + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    int64_t e = 0;
    // The cap at 2^40 keeps a very long exponent from overflowing. Only digits are left here,
    // because from_chars has accepted the whole text.
    for (char c : exponent) e = std::min<int64_t>(e * 10 + (c - '0'), int64_t{1} << 40);
    place += negative ? -e : e;
  }
  return place > 0;
}

bool strToBoolDefault(std::string_view text, bool fallback) {
  // Blanks are not trimmed, and words such as "1" or "on" leave the decision to the fallback.
  std::string u = upperAscii(text);
  if (u == "YES" || u == "TRUE") return true;
  if (u == "NO" || u == "FALSE") return false;
  return fallback;
}

bool isYesOrTrue(std::string_view text) { return strToBoolDefault(text, false); }

float percentToFloat(std::string_view text) {
  if (text.empty()) return 0;
  // A lone "%" leaves empty text for the parser, which gives 0.
  if (text.back() == '%')
    return static_cast<float>(strToFloatDefault(text.substr(0, text.size() - 1), 0) / 100);
  return static_cast<float>(strToFloatDefault(text, 0));
}

int floorToInt(double value) {
  // NaN fails both range comparisons below and would reach the cast, which is undefined for values
  // that an int cannot hold.
  if (std::isnan(value)) return 0;
  double f = std::floor(value);
  if (f <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (f >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(f);
}

StringList styleToList(std::string_view text) {
  StringList list;
  list.nameValueSeparator = ':';
  size_t begin = 0;
  while (true) {
    size_t semicolon = text.find(';', begin);
    if (semicolon == std::string_view::npos) {
      std::string_view last = text.substr(begin);
      // Tested before trimming: "a:1;" ends without an extra item, while "a:1; " adds an empty
      // one. Empty items between two semicolons are kept.
      if (!last.empty()) list.add(trimBlanks(last));
      break;
    }
    list.add(trimBlanks(text.substr(begin, semicolon - begin)));
    begin = semicolon + 1;
  }
  return list;
}

float fixedToFloat(Fixed value) {
  return static_cast<float>(value.value) + static_cast<float>(value.fract) / 65536.0f;
}

Fixed floatToFixed(float value) {
  if (!std::isfinite(value)) return {};
  // Limits the value so that its floor fits into int16_t; larger input becomes 32767 with no
  // fraction.
  double clamped = std::clamp(static_cast<double>(value), -32768.0, 32767.0);
  double whole = std::floor(clamped);
  Fixed fixed;
  fixed.value = static_cast<int16_t>(whole);
  // For a tiny negative value the difference rounds to 1, which would give 65536, one more than
  // uint16_t holds. The bound keeps it at 65535.
  fixed.fract = static_cast<uint16_t>(std::min((clamped - whole) * 65536.0, 65535.0));
  return fixed;
}

}  // namespace vy
