/*
 * Three encoders that share one scheme: find each character's position in a character string, use
 * that position both as its value in the check sum and as the index of its bar table, and append
 * the elements. Code 39 and NW7 draw through twoWidthElements; Code 93 collects all values first,
 * because its check weights count from the right end, and draws through modulesToElements. The
 * character strings and the tables must therefore keep the same order. A character that is not
 * found returns a result with an empty pattern.
 */
#include "uBarCode39.h"

#include <vector>

namespace vy {
namespace {

constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Wide elements of each Code 39 character (bar, space, bar, ... bar), in value order.
constexpr const char* kCode39Wide[43] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010"};
// The same elements twoWidthElements gives for "010010100", with the closing gap included. This is
// the "*" of the symbol text; it is not in kCode39Chars, so data holding a "*" is refused.
constexpr const char* kCode39StartStop = "1210303010";

constexpr std::string_view kNW7Chars = "0123456789-$:/.+ABCD";
constexpr const char* kNW7Wide[20] = {"0000011", "0000110", "0001001", "1100000", "0010010",
                                      "1000010", "0100001", "0100100", "0110000", "1001000",
                                      "0001100", "0011000", "1000101", "1010001", "1010100",
                                      "0010101", "0011010", "0101001", "0001011", "0001110"};

// Code 93 characters as modules (1 bar, 0 space), nine each, in value order; 43 to 46 are
// the shift characters ($), (%), (/) and (+).
constexpr const char* kCode93Modules[47] = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010",
    "101010000", "100010010", "100001010", "110101000", "110100100", "110100010", "110010100",
    "110010010", "110001010", "101101000", "101100100", "101100010", "100110100", "100011010",
    "101011000", "101001100", "101000110", "100101100", "100010110", "110110100", "110110010",
    "110101100", "110100110", "110010110", "110011010", "101101100", "101100110", "100110110",
    "100111010", "100101110", "111010100", "111010010", "111001010", "101101110", "101110110",
    "110101110", "100100110", "111011010", "111010110", "100110010"};
constexpr const char* kCode93Start = "101070";
// The start character's modules followed by a one-module closing bar: the first five elements
// match kCode93Start, and its last space is followed by '1'.
constexpr const char* kCode93Stop = "1010701";
// The position here plus 43 is the value, so the order must match the last four entries of
// kCode93Modules.
constexpr std::string_view kCode93Shifts = "$%/+";

// Bars and spaces alternate from a bar; '1' marks a wide one. A one-module gap follows.
std::string twoWidthElements(std::string_view wide) {
  std::string p;
  for (size_t i = 0; i < wide.size(); ++i) {
    bool bar = i % 2 == 0;
    bool isWide = wide[i] == '1';
    // Odd digits are bars and even ones spaces; the wide form is the narrow one plus 2.
    p += bar ? (isWide ? '3' : '1') : (isWide ? '2' : '0');
  }
  p += '0';
  return p;
}

// Module text ("1101...") to element digits.
std::string modulesToElements(std::string_view modules) {
  std::string p;
  size_t i = 0;
  while (i < modules.size()) {
    size_t j = i;
    while (j < modules.size() && modules[j] == modules[i]) ++j;
    int width = static_cast<int>(j - i);
    // A run of n equal modules becomes 2n - 1 for a bar and 2n - 2 for a space: "100010100" gives
    // "141012". Each Code 93 character starts with a bar and ends with a space, so characters
    // converted one by one join without a run being split.
    p += char('0' + 2 * width - (modules[i] == '1' ? 1 : 2));
    i = j;
  }
  return p;
}

}  // namespace

// The check sums below are kept modulo their divisor as they go, so that no length of data
// overflows them.

RBarEncoding EncodeCODE39(const RBarInput& in) {
  RBarEncoding out;
  if (in.code.empty()) return out;
  std::string p = kCode39StartStop;
  int sum = 0;
  for (char c : in.code) {
    size_t v = kCode39Chars.find(c);
    if (v == std::string_view::npos) return out;
    sum = (sum + static_cast<int>(v)) % 43;
    p += twoWidthElements(kCode39Wide[v]);
  }
  std::string symbol = "*" + in.code;
  if (in.cd) {
    // "CODE39" sums to 75, which leaves 32 modulo 43, the character 'W'; the symbol text is then
    // "*CODE39W*".
    const int check = sum;
    p += twoWidthElements(kCode39Wide[check]);
    symbol += kCode39Chars[check];
  }
  p += kCode39StartStop;
  out.pattern = std::move(p);
  out.symbol = symbol + "*";
  return out;
}

RBarEncoding EncodeNW7(const RBarInput& in) {
  RBarEncoding out;
  if (in.code.empty()) return out;
  // Anything but A to D becomes A, so the two lookups below always succeed.
  auto guard = [](char c) { return c >= 'A' && c <= 'D' ? c : 'A'; };
  const char start = guard(in.startChar), stop = guard(in.stopChar);
  size_t startValue = kNW7Chars.find(start), stopValue = kNW7Chars.find(stop);
  std::string p = twoWidthElements(kNW7Wide[startValue]);
  // The start and stop characters count in the check sum, with values 16 to 19.
  int sum = static_cast<int>(startValue + stopValue) % 16;
  for (char c : in.code) {
    size_t v = kNW7Chars.find(c);
    if (v == std::string_view::npos) return out;
    sum = (sum + static_cast<int>(v)) % 16;
    p += twoWidthElements(kNW7Wide[v]);
  }
  std::string symbol = start + in.code;
  if (in.cd) {
    // The check value brings the total to a multiple of 16: "123" between A and A sums to 16 + 16
    // + 6, which leaves 6, so the check is 10, the hyphen. It is at most 15 and so never one of A
    // to D.
    const int check = sum == 0 ? 0 : 16 - sum;
    p += twoWidthElements(kNW7Wide[check]);
    symbol += kNW7Chars[check];
  }
  p += twoWidthElements(kNW7Wide[stopValue]);
  out.pattern = std::move(p);
  out.symbol = symbol + stop;
  return out;
}

RBarEncoding EncodeCODE93(const RBarInput& in) {
  RBarEncoding out;
  const std::string& code = in.code;
  if (code.empty()) return out;
  std::vector<int> values;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '<') {
      // The length test comes first so that both following characters exist. A "<" has no other
      // meaning here and is refused unless it opens a complete shift token.
      if (i + 2 >= code.size() || kCode93Shifts.find(code[i + 1]) == std::string_view::npos ||
          code[i + 2] != '>')
        return out;
      values.push_back(43 + static_cast<int>(kCode93Shifts.find(code[i + 1])));
      // Two characters are skipped here and the third by the loop's own step.
      i += 2;
      continue;
    }
    size_t v = kCode39Chars.find(code[i]);
    if (v == std::string_view::npos) return out;
    values.push_back(static_cast<int>(v));
  }
  // Weights run 1, 2, 3 and so on from the last value towards the first and start again at 1 after
  // maxWeight. The values are captured by reference, so the second call sees the check value added
  // in between.
  auto weightedSum = [&values](int maxWeight) {
    int sum = 0;
    int weight = 1;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
      sum = (sum + *it * weight) % 47;
      weight = weight == maxWeight ? 1 : weight + 1;
    }
    return sum;
  };
  const int c = weightedSum(20);
  // C must be appended before K is computed, since K covers it. For "A", value 10, C is 10 and K
  // is 10 * 1 + 10 * 2 = 30, which gives the symbol text "(AAU)".
  values.push_back(c);
  const int k = weightedSum(15);
  values.push_back(k);

  std::string p = kCode93Start;
  for (int v : values) p += modulesToElements(kCode93Modules[v]);
  p += kCode93Stop;
  out.pattern = std::move(p);
  auto checkText = [](int v) {
    // Values from 43 up have no single character and are written as in the input, such as "<$>",
    // which keeps them apart from the plain "$" of value 39.
    return v >= 43 ? std::string{'<', kCode93Shifts[v - 43], '>'} : std::string(1, kCode39Chars[v]);
  };
  out.symbol = "(" + code + checkText(c) + checkText(k) + ")";
  return out;
}

}  // namespace vy
