/*
 * Builds EAN and UPC symbols as one pattern character per module, '1' for bar and '0' for space,
 * so wider bars are simply repeated digits. Both encoders check length and digits first, compute
 * the check digit, then place the digits from digitModules between the guard patterns. In EAN-13
 * and UPC-E one digit is not drawn but shows in the choice of sets A and B for the others. UPC-E
 * needs ConvertUPCEToA first, because its check digit is that of the full UPC-A number.
 */
#include "uBarEan.h"

namespace vy {
namespace {

// Number set A (odd parity, left half); set C is its complement and set B set C reversed.
constexpr const char* kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// EAN-13: the set of each of the six left digits, by the leading digit.
constexpr const char* kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                          "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E, number system 0: the set of each of the six digits, by the check digit.
constexpr const char* kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                         "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

constexpr const char* kStart = "101";
constexpr const char* kCentre = "01010";
constexpr const char* kEnd = "1010";
constexpr const char* kUpcEEnd = "0101010";

std::string digitModules(char digit, char set) {
  std::string m = kSetA[digit - '0'];
  if (set == 'A') return m;
  for (char& c : m) c = c == '1' ? '0' : '1';  // set C
  // For digit 0, set A is 0001101, set C 1110010 and set B 0100111.
  if (set == 'B') return std::string(m.rbegin(), m.rend());
  return m;
}

}  // namespace

RBarEncoding EncodeJAN(const RBarInput& in) {
  RBarEncoding out;
  const std::string& code = in.code;
  // The check digit is not accepted as input: 7 digits make an EAN-8 and 12 an EAN-13.
  if ((code.size() != 7 && code.size() != 12) || !allDigits(code)) return out;
  std::string digits = code + char('0' + weightedMod10Check(code));
  std::string p = kStart;
  if (digits.size() == 13) {
    // "490123456789" gets check digit 4; its leading 4 selects ABAABB for the next six digits.
    const char* parity = kEan13Parity[digits[0] - '0'];
    for (int i = 0; i < 6; ++i) p += digitModules(digits[1 + i], parity[i]);
    p += kCentre;
    for (int i = 7; i < 13; ++i) p += digitModules(digits[i], 'C');
  } else {
    for (int i = 0; i < 4; ++i) p += digitModules(digits[i], 'A');
    p += kCentre;
    for (int i = 4; i < 8; ++i) p += digitModules(digits[i], 'C');
  }
  p += kEnd;
  out.pattern = std::move(p);
  out.symbol = std::move(digits);
  return out;
}

RBarEncoding EncodeUPC(const RBarInput& in) {
  RBarEncoding out;
  const std::string& code = in.code;
  if ((code.size() != 7 && code.size() != 11) || !allDigits(code)) return out;
  std::string upca = code.size() == 7 ? ConvertUPCEToA(code) : code;
  // Empty when the short code has no valid expansion, which includes any number system but 0.
  if (upca.empty()) return out;
  char check = char('0' + weightedMod10Check(upca));
  std::string p = kStart;
  if (code.size() == 11) {
    for (int i = 0; i < 6; ++i) p += digitModules(code[i], 'A');
    p += kCentre;
    for (int i = 6; i < 11; ++i) p += digitModules(code[i], 'C');
    p += digitModules(check, 'C');
    p += kEnd;
  } else {
    // "0123456" expands to "01234500006", whose check digit 5 selects BAABBA. The check digit is
    // not drawn itself.
    const char* parity = kUpcEParity[check - '0'];
    for (int i = 0; i < 6; ++i) p += digitModules(code[1 + i], parity[i]);
    p += kUpcEEnd;
  }
  out.pattern = std::move(p);
  out.symbol = code + check;
  return out;
}

std::string ConvertUPCEToA(std::string_view e) {
  if (e.size() != 7 || !allDigits(e) || e[0] != '0') return {};
  const char x1 = e[1], x2 = e[2], x3 = e[3], x4 = e[4], x5 = e[5], x6 = e[6];
  std::string a = "0";
  // The last digit tells where the zeros were taken out. The extra conditions leave each number
  // one short form only: with x6 from 5 to 9 and x5 zero, the result is empty.
  if (x6 >= '5' && x5 != '0') {
    a += {x1, x2, x3, x4, x5, '0', '0', '0', '0', x6};
  } else if (x6 == '4' && x4 != '0') {
    a += {x1, x2, x3, x4, '0', '0', '0', '0', '0', x5};
  } else if (x6 == '3' && x3 >= '3') {
    a += {x1, x2, x3, '0', '0', '0', '0', '0', x4, x5};
  } else if (x6 <= '2') {
    a += {x1, x2, x6, '0', '0', '0', '0', x3, x4, x5};
  } else {
    return {};
  }
  return a;
}

std::string ConvertUPCAToE(std::string_view a) {
  if (a.size() != 11 || !allDigits(a) || a[0] != '0') return {};
  const char m1 = a[1], m2 = a[2], m3 = a[3], m4 = a[4], m5 = a[5];
  const std::string_view p = a.substr(6);  // P1 to P5
  // The four cases mirror ConvertUPCEToA and exclude each other through m3, m4 and m5, so their
  // order does not matter. "01234500006" meets the first and gives back "0123456"; a number
  // without enough zeros meets none and gives an empty string.
  if (p.substr(0, 4) == "0000" && m5 != '0' && p[4] >= '5') return {'0', m1, m2, m3, m4, m5, p[4]};
  if (m5 == '0' && p.substr(0, 4) == "0000" && m4 != '0') return {'0', m1, m2, m3, m4, p[4], '4'};
  if (m4 == '0' && m5 == '0' && p.substr(0, 3) == "000" && m3 >= '3')
    return {'0', m1, m2, m3, p[3], p[4], '3'};
  if (m4 == '0' && m5 == '0' && p.substr(0, 2) == "00" && m3 <= '2')
    return {'0', m1, m2, p[2], p[3], p[4], m3};
  return {};
}

}  // namespace vy
