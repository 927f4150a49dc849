/*
 * Computes the modulo-10 check digit, tests text for digits, and converts between UTF-8 and UTF-16
 * so that text can be counted and cut in UTF-16 units. The functions share no state, and malformed
 * text becomes U+FFFD instead of an error.
 */
#include "uBarPattern.h"

#include "Codepage.h"

namespace vy {

int weightedMod10Check(std::string_view digits) {
  // Kept modulo 10 as it goes, so that no count of digits overflows it.
  int sum = 0;
  int weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum = (sum + (*it - '0') * weight) % 10;
    // Switches between 3 and 1. For "12" the sum is 2 * 3 + 1 * 1 = 7, so the check digit is 3.
    weight = 4 - weight;
  }
  return sum == 0 ? 0 : 10 - sum;
}

// Empty text passes, so a caller that needs digits must check the length too.
bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Each byte that begins no valid sequence is one U+FFFD.
    const Utf8Char decoded = decodeUtf8(text, i);
    char32_t cp = decoded.length ? decoded.code : 0xFFFD;
    const size_t len = decoded.length ? decoded.length : 1;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Skips the low half already used; a surrogate without its partner falls to the branch
      // below.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace vy
