#pragma once
// The four-state customer barcode of Japan Post: start, 20 symbol characters, a check
// character and stop. Its pattern is read as columns, six per symbol character: bar, gap,
// bar, gap, bar, gap. A bar column's digit masks the thirds of the symbol's height (4 top,
// 2 middle, 1 bottom: 7 long, 6 upper, 3 lower, 2 timing); gap columns are 0.

#include <cstdint>
#include <vector>

#include "uBarPattern.h"

namespace vy {

// Digits, hyphen and A to Z (two symbol characters each) are encoded, a space is the filler
// CC4; other characters, and every character above 0x7F, are skipped. Only the first 20
// characters are read; fewer than 20 symbol characters are filled up with CC4.
// Symbol: the data padded with spaces to 21 characters, then the check character (a digit,
// the hyphen, or a space for CC1 to CC8). Never refuses a non-empty code.
RBarEncoding EncodeCUSTOMER(const RBarInput& in);

// Width in pixels from the left of the first bar column's pitch to the right of the last bar.
int64_t MeasureCustomerBars(const std::string& pattern, int scale);

// The filled thirds of column `index` (counted from 0) of a symbol whose bars' left edge is
// x0 + offset and top is y0.
void DrawCustomerColumn(std::vector<RBarRect>& rects, int x0, int y0, int offset, int index,
                        char digit, int scale);

}  // namespace vy
