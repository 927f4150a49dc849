#pragma once
// What every linear barcode encoder takes and gives.
//
// An element pattern is a text of decimal digits, one per element, read left to right. Digit d
// is a bar when odd and a space when even, (d / 2 + 1) modules wide: 0 and 1 are one-module
// space and bar, 2 and 3 two modules, and so on. An empty pattern means the data was refused.
// The customer barcode reads its digits as columns instead (uBarCustomer.h).

#include <string>
#include <string_view>
#include <vector>

namespace vy {

struct RBarInput {
  std::string code;      // the data, UTF-8
  char startChar = 'A';  // NW7 start character; Code 128 start set
  char stopChar = 'A';   // NW7 stop character
  bool cd = false;       // add the check character a symbology makes optional
};

struct RBarEncoding {
  std::string pattern;  // element pattern; empty when refused
  std::string symbol;   // human-readable text, UTF-8
  // Code 128 only: the start character in force (D falls back to A), the check value and the
  // start letter, data and check character in the token syntax.
  char startChar = 'A';
  int checkValue = -1;
  std::string workSymbol;
};

// A rectangle in pixels of the target, right and bottom excluded.
struct RBarRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RBarRect&) const = default;
};

// Width in modules of the element written as digit d.
inline int elementModules(char d) { return (d - '0') / 2 + 1; }
inline bool elementIsBar(char d) { return ((d - '0') & 1) != 0; }

// Modulo-10 check digit of EAN, UPC and the 2-of-5 codes: weights 3 and 1 alternately from
// the right, the rightmost 3. `digits` holds only '0' to '9'.
int weightedMod10Check(std::string_view digits);

bool allDigits(std::string_view text);

// Characters are counted as UTF-16 units, as the documents' authors count them. Invalid
// UTF-8 bytes become U+FFFD, one unit each.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace vy
