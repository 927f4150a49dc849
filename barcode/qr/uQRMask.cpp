#include "uQRMask.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vy {
namespace {

// The matrix read row by row and column by column into two flat buffers, so that each rule
// walks its lines through memory in order: the penalty is computed eight times per symbol.
struct PenaltyLines {
  explicit PenaltyLines(const TByteMatrix& matrix)
      : width(matrix.GetWidth()),
        height(matrix.GetHeight()),
        rows(static_cast<size_t>(width) * static_cast<size_t>(height)),
        columns(rows.size()) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = matrix.GetArray()[static_cast<size_t>(y)].data();
      for (int x = 0; x < width; ++x) {
        rows[static_cast<size_t>(y * width + x)] = row[x];
        columns[static_cast<size_t>(x * height + y)] = row[x];
      }
    }
  }
  const uint8_t* row(int y) const { return rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint8_t* column(int x) const { return columns.data() + static_cast<size_t>(x) * static_cast<size_t>(height); }

  int width;
  int height;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> columns;
};

// The rules below avoid branches on module values: on a masked symbol these are as good as
// random, and mispredicted branches would cost more than the arithmetic.

int runPenalty(const uint8_t* line, int length) {
  // A run of k >= 5 costs 3 + (k - 5): 3 when it reaches 5, then 1 for every further module.
  int penalty = 0;
  int run = 0;
  int previous = -1;
  for (int i = 0; i < length; ++i) {
    const int same = line[i] == previous;
    run = run * same + 1;
    penalty += 3 * (run == 5) + (run > 5);
    previous = line[i];
  }
  return penalty;
}

// Dark, light, dark, dark, dark, light, dark with four light modules before or after it; the
// four must lie inside the symbol: the quiet zone does not count as light.
int finderLikePenalty(const uint8_t* line, int length) {
  // A window of 15 modules, from 4 before a pattern start to 4 after its end, one bit each
  // (the latest in bit 0); modules outside the line enter as dark, so they never count as light.
  uint32_t window = 0x7FFF;
  int penalty = 0;
  for (int j = 0; j <= length + 3; ++j) {
    const uint32_t dark = j < length ? line[j] != 0 : 1;
    window = ((window << 1) | dark) & 0x7FFF;
    if (j < 10) continue;  // the pattern would start before the line
    const bool pattern = ((window >> 4) & 0x7F) == 0x5D;
    const bool lightBefore = ((window >> 11) & 0xF) == 0;
    const bool lightAfter = (window & 0xF) == 0;
    penalty += 40 * (pattern & (lightBefore | lightAfter));
  }
  return penalty;
}

int rule1(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y < lines.height; ++y) penalty += runPenalty(lines.row(y), lines.width);
  for (int x = 0; x < lines.width; ++x) penalty += runPenalty(lines.column(x), lines.height);
  return penalty;
}

int rule2(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y + 1 < lines.height; ++y) {
    const uint8_t* top = lines.row(y);
    const uint8_t* bottom = lines.row(y + 1);
    for (int x = 0; x + 1 < lines.width; ++x) {
      const uint8_t value = top[x];
      penalty += 3 * ((value == top[x + 1]) & (value == bottom[x]) & (value == bottom[x + 1]));
    }
  }
  return penalty;
}

int rule3(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y < lines.height; ++y) penalty += finderLikePenalty(lines.row(y), lines.width);
  for (int x = 0; x < lines.width; ++x) penalty += finderLikePenalty(lines.column(x), lines.height);
  return penalty;
}

int rule4(const PenaltyLines& lines) {
  const long numTotalCells = static_cast<long>(lines.rows.size());
  if (numTotalCells == 0) return 0;
  const long numDarkCells = std::count(lines.rows.begin(), lines.rows.end(), uint8_t{1});
  // |100 d / n - 50| / 5 rounded down, in integers.
  const long fivePercentVariances = std::labs(numDarkCells * 2 - numTotalCells) * 10 / numTotalCells;
  return static_cast<int>(fivePercentVariances) * 10;
}

}  // namespace

bool TMaskUtil::GetDataMaskBit(int maskPattern, int x, int y) {
  int intermediate;
  switch (maskPattern) {
    case 0: intermediate = (y + x) & 1; break;
    case 1: intermediate = y & 1; break;
    case 2: intermediate = x % 3; break;
    case 3: intermediate = (y + x) % 3; break;
    case 4: intermediate = ((y / 2) + (x / 3)) & 1; break;
    case 5: intermediate = ((y * x) & 1) + ((y * x) % 3); break;
    case 6: intermediate = (((y * x) & 1) + ((y * x) % 3)) & 1; break;
    case 7: intermediate = (((y * x) % 3) + ((y + x) & 1)) & 1; break;
    default: return true;
  }
  return intermediate == 0;
}

int TMaskUtil::MaskPenalty(const TByteMatrix& matrix) {
  const PenaltyLines lines(matrix);
  return rule1(lines) + rule2(lines) + rule3(lines) + rule4(lines);
}

int TMaskUtil::ApplyMaskPenaltyRule1(const TByteMatrix& matrix) { return rule1(PenaltyLines(matrix)); }

int TMaskUtil::ApplyMaskPenaltyRule2(const TByteMatrix& matrix) { return rule2(PenaltyLines(matrix)); }

int TMaskUtil::ApplyMaskPenaltyRule3(const TByteMatrix& matrix) { return rule3(PenaltyLines(matrix)); }

int TMaskUtil::ApplyMaskPenaltyRule4(const TByteMatrix& matrix) { return rule4(PenaltyLines(matrix)); }

}  // namespace vy
