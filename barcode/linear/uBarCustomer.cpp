/*
 * Converts the text to a fixed list of 20 symbol values, adds a check value and writes each value
 * as three bar columns with gaps between them. The drawing side reads that pattern back by column:
 * MeasureCustomerBars finds its extent and DrawCustomerColumn turns one column digit into
 * rectangles. Both rely on a column's place in the pattern being its horizontal position.
 */
#include "uBarCustomer.h"

namespace vy {
namespace {

// Bar columns of each symbol character, values 0 to 9, hyphen (10), CC1 to CC8 (11 to 18).
constexpr const char* kChars[19] = {"722", "772", "736", "376", "763", "727", "367",
                                    "673", "637", "277", "272", "362", "326", "632",
                                    "236", "623", "263", "227", "777"};
constexpr const char* kStartCode = "007030";
constexpr const char* kStopCode = "307000";
constexpr const char* kCheckText = "0123456789-        ";
constexpr int kCC1 = 11, kCC4 = 14;
constexpr int kSymbolChars = 20;

std::string columns(int value) {
  std::string p;
  for (char b : std::string_view(kChars[value])) p += {b, '0'};
  return p;
}

}  // namespace

RBarEncoding EncodeCUSTOMER(const RBarInput& in) {
  RBarEncoding out;
  std::u16string text = utf8ToUtf16(in.code);
  if (text.empty()) return out;
  // At least 21 characters let the loop read 20 positions unchecked. Longer text keeps its length
  // and appears whole in the symbol text.
  if (text.size() < 21) text.resize(21, u' ');

  std::vector<int> values;
  for (size_t pos = 0; pos < 20 && values.size() < kSymbolChars; ++pos) {
    const char16_t c = text[pos];
    if (c == u' ') {
      values.push_back(kCC4);
    } else if (c >= u'0' && c <= u'9') {
      values.push_back(c - u'0');
    } else if (c == u'-') {
      values.push_back(10);
    } else if (c >= u'A' && c <= u'Z') {
      if (values.size() == kSymbolChars - 1) {
        values.push_back(kCC4);  // the letter's two characters do not fit
      } else {
        const int n = c - u'A';
        // A letter is a control character for its group of ten and a digit: 'R' is 17, so CC2 and
        // 7.
        values.push_back(kCC1 + n / 10);
        values.push_back(n % 10);
      }
    }
    // anything else is skipped but uses its position
  }
  // A symbol is only valid with 20 characters.
  values.resize(kSymbolChars, kCC4);

  int sum = 0;
  for (int v : values) sum += v;
  // Brings the total to a multiple of 19. "1" with 19 fillers sums to 1 + 19 * 14 = 267, which
  // leaves 1, so the check is 18.
  const int check = sum % 19 == 0 ? 0 : 19 - sum % 19;

  std::string p = kStartCode;
  for (int v : values) p += columns(v);
  p += columns(check);
  p += kStopCode;
  out.pattern = std::move(p);
  out.symbol = utf16ToUtf8(text) + kCheckText[check];
  return out;
}

int64_t MeasureCustomerBars(const std::string& pattern, int scale) {
  size_t first = std::string::npos, last = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (((pattern[i] - '0') & 7) == 0) continue;
    if (first == std::string::npos) first = i;
    last = i;
  }
  // The start begins with two empty columns, so first is 2 and last 134 in a full symbol, giving
  // 134 * scale.
  return first == std::string::npos ? 0 : int64_t{scale} * static_cast<int64_t>(last - first + 2);
}

void DrawCustomerColumn(std::vector<RBarRect>& rects, int x0, int y0, int offset, int index,
                        char digit, int scale) {
  const int mask = digit - '0';
  const int left = x0 + offset + (index - 1) * scale;
  const int right = x0 + offset + index * scale;
  for (int third = 0; third < 3; ++third)
    if (mask & (4 >> third))
      rects.push_back({left, y0 + 2 * third * scale, right, y0 + 2 * (third + 1) * scale});
}

}  // namespace vy
