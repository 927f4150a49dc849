/*
 * Turns a string of digits into a text of elements: '1' and '3' are a narrow and a wide bar, '0'
 * and '2' a narrow and a wide space. Industrial, IATA, matrix and NEC share encodeDiscrete and
 * differ only in start, stop, check digit rule and the function that draws one digit. ITF has its
 * own loop because it draws digits in pairs. Empty or non-digit input returns a result whose
 * pattern was never filled in.
 */
#include "uBar2of5.h"

namespace vy {
namespace {

// The five widths of each digit, '1' wide.
constexpr const char* kWide[10] = {"00110", "10001", "01001", "11000", "00101",
                                   "10100", "01100", "00011", "10010", "01010"};
// NEC 2 of 5 assigns the widths to the digits its own way.
constexpr const char* kNecWide[10] = {"11000", "00011", "00101", "00110", "01001",
                                      "01010", "01100", "10001", "10010", "10100"};

char bar(bool wide) { return wide ? '3' : '1'; }
char space(bool wide) { return wide ? '2' : '0'; }

// Five bars of the digit's widths, each followed by a narrow space (industrial, IATA).
std::string fiveBars(char digit) {
  std::string p;
  // Only the bars carry the digit: '1' has widths 10001 and gives "3010101030".
  for (char w : std::string_view(kWide[digit - '0'])) p += {bar(w == '1'), '0'};
  return p;
}

// Bar, space, bar, space, bar of the digit's widths, then a narrow space (matrix, NEC).
std::string barSpaceBar(const char* widths) {
  std::string p;
  // Spaces carry widths too, so '1' takes six elements here, "301030", instead of ten.
  for (int i = 0; i < 5; ++i) p += i % 2 == 0 ? bar(widths[i] == '1') : space(widths[i] == '1');
  p += '0';
  return p;
}

// Must run before any digit is drawn, since the width tables are indexed by digit - '0' without a
// range check.
bool refused(const RBarInput& in) { return in.code.empty() || !allDigits(in.code); }

std::string withCheck(const std::string& digits, bool cd) {
  return cd ? digits + char('0' + weightedMod10Check(digits)) : digits;
}

template <typename DigitPattern>
RBarEncoding encodeDiscrete(const RBarInput& in, bool cd, const char* start, const char* stop,
                            DigitPattern digitPattern) {
  RBarEncoding out;
  if (refused(in)) return out;
  std::string digits = withCheck(in.code, cd);
  std::string p = start;
  for (char d : digits) p += digitPattern(d);
  p += stop;
  out.pattern = std::move(p);
  out.symbol = std::move(digits);
  return out;
}

}  // namespace

RBarEncoding EncodeITF(const RBarInput& in) {
  RBarEncoding out;
  if (refused(in)) return out;
  std::string digits = in.code;
  // The check digit still to come counts towards the pairs: "1234" with cd becomes "01234", and
  // the check digit makes it six. Without cd it stays at four.
  if ((digits.size() + (in.cd ? 1 : 0)) % 2 != 0) digits.insert(digits.begin(), '0');
  digits = withCheck(digits, in.cd);
  std::string p = "1010";
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const char* bars = kWide[digits[i] - '0'];
    const char* spaces = kWide[digits[i + 1] - '0'];
    // The first digit of a pair sets the bars and the second the spaces between them: 12 gives
    // "3012101032".
    for (int k = 0; k < 5; ++k) p += {bar(bars[k] == '1'), space(spaces[k] == '1')};
  }
  p += "301";
  out.pattern = std::move(p);
  out.symbol = std::move(digits);
  return out;
}

RBarEncoding EncodeCTF(const RBarInput& in) {
  return encodeDiscrete(in, in.cd, "303010", "30103", fiveBars);
}

RBarEncoding EncodeIATA(const RBarInput& in) {
  // The check digit is added whatever in.cd says.
  return encodeDiscrete(in, true, "1010", "301", fiveBars);
}

RBarEncoding EncodeMATRIX(const RBarInput& in) {
  return encodeDiscrete(in, in.cd, "301010", "30101",
                        [](char d) { return barSpaceBar(kWide[d - '0']); });
}

RBarEncoding EncodeNEC(const RBarInput& in) {
  return encodeDiscrete(in, in.cd, "3030", "123",
                        [](char d) { return barSpaceBar(kNecWide[d - '0']); });
}

}  // namespace vy
