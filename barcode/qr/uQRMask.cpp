#include "uQRMask.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vy {
namespace {

// The matrix read row by row and column by column into two flat lines of one buffer, so that
// each rule walks its lines through memory in order. The buffer is the caller's: the penalty is
// computed eight times per symbol, into the same memory.
struct PenaltyLines {
  PenaltyLines(const TByteMatrix& matrix, std::vector<uint8_t>& buffer)
      : width(matrix.GetWidth()),
        height(matrix.GetHeight()),
        cells(static_cast<size_t>(width) * static_cast<size_t>(height)) {
    buffer.resize(2 * cells);
    rows = buffer.data();
    columns = rows + cells;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = matrix.GetArray()[static_cast<size_t>(y)].data();
      for (int x = 0; x < width; ++x) {
        rows[static_cast<size_t>(y * width + x)] = row[x];
        columns[static_cast<size_t>(x * height + y)] = row[x];
      }
    }
  }
  const uint8_t* row(int y) const {
    return rows + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
  const uint8_t* column(int x) const {
    return columns + static_cast<size_t>(x) * static_cast<size_t>(height);
  }

  int width;
  int height;
  size_t cells;
  uint8_t* rows = nullptr;
  uint8_t* columns = nullptr;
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
  const long numTotalCells = static_cast<long>(lines.cells);
  if (numTotalCells == 0) return 0;
  const long numDarkCells = std::count(lines.rows, lines.rows + lines.cells, uint8_t{1});
  // |100 d / n - 50| / 5 rounded down, in integers.
  const long fivePercentVariances =
      std::labs(numDarkCells * 2 - numTotalCells) * 10 / numTotalCells;
  return static_cast<int>(fivePercentVariances) * 10;
}

// The same four rules on lines held as bits (bit i: module i is dark), one machine word
// covering 64 modules at once; every symbol fits (177 modules at most). N is the line length
// rounded up to whole words: small symbols take one word.
template <size_t N>
struct BitLines {
  using Line = std::bitset<N>;
  static constexpr size_t kWords = (N + 63) / 64;
  BitLines(const TByteMatrix& matrix, std::vector<Line>& lines, std::vector<uint64_t>& words)
      : width(matrix.GetWidth()), height(matrix.GetHeight()) {
    lines.resize(static_cast<size_t>(width + height));
    rows = lines.data();
    columns = rows + height;
    // Gathered a machine word at a time: setting the lines' bits one by one costs more than the
    // rules.
    words.assign(static_cast<size_t>(width) * kWords, 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = matrix.GetArray()[static_cast<size_t>(y)].data();
      uint64_t rowWords[kWords] = {};
      const uint64_t yBit = uint64_t{1} << (y & 63);
      const size_t yWord = static_cast<size_t>(y >> 6);
      for (int x = 0; x < width; ++x) {
        const uint64_t dark = row[x] == 1;
        rowWords[x >> 6] |= dark << (x & 63);
        words[static_cast<size_t>(x) * kWords + yWord] |= dark * yBit;
      }
      rows[y] = fromWords(rowWords);
    }
    for (int x = 0; x < width; ++x) columns[x] = fromWords(&words[static_cast<size_t>(x) * kWords]);
  }
  static Line fromWords(const uint64_t* w) {
    Line line(w[kWords - 1]);
    for (size_t i = kWords - 1; i-- > 0;) {
      line <<= 64;
      line |= Line(w[i]);
    }
    return line;
  }
  int width;
  int height;
  Line* rows = nullptr;
  Line* columns = nullptr;
};

template <size_t N>
[[gnu::always_inline]] inline std::bitset<N> firstBits(int n) {
  std::bitset<N> v;
  for (int i = 0; i < n; ++i) v.set(static_cast<size_t>(i));
  return v;
}

// Rule 1 on one line: `five` marks the modules that end five of one colour; a run of k >= 5
// has k - 4 of them and costs k - 2, so each run adds 2 at its first mark.
template <size_t N>
[[gnu::always_inline]] inline int runBits(const std::bitset<N>& line, const std::bitset<N>& valid) {
  std::bitset<N> same = ~(line ^ (line << 1)) & valid;
  same.reset(0);
  const std::bitset<N> five = same & (same << 1) & (same << 2) & (same << 3);
  return static_cast<int>(five.count() + 2 * (five & ~(five << 1)).count());
}

// Rule 3 on one line: 1011101 starting at x, with x + 7 .. x + 10 or x - 4 .. x - 1 light and
// inside the line.
template <size_t N>
[[gnu::always_inline]] inline int finderBits(const std::bitset<N>& dark,
                                             const std::bitset<N>& valid) {
  const std::bitset<N> light = ~dark & valid;
  const std::bitset<N> pattern =
      dark & (light >> 1) & (dark >> 2) & (dark >> 3) & (dark >> 4) & (light >> 5) & (dark >> 6);
  const std::bitset<N> after = (light >> 7) & (light >> 8) & (light >> 9) & (light >> 10);
  const std::bitset<N> before = (light << 1) & (light << 2) & (light << 3) & (light << 4);
  return 40 * static_cast<int>((pattern & (after | before)).count());
}

template <size_t N>
[[gnu::always_inline]] inline int bitRule1(const BitLines<N>& lines) {
  int penalty = 0;
  const auto rowValid = firstBits<N>(lines.width), columnValid = firstBits<N>(lines.height);
  for (int y = 0; y < lines.height; ++y) penalty += runBits(lines.rows[y], rowValid);
  for (int x = 0; x < lines.width; ++x) penalty += runBits(lines.columns[x], columnValid);
  return penalty;
}

template <size_t N>
[[gnu::always_inline]] inline int bitRule2(const BitLines<N>& lines) {
  int penalty = 0;
  const auto pairs = firstBits<N>(lines.width - 1);
  for (int y = 0; y + 1 < lines.height; ++y) {
    const auto& top = lines.rows[y];
    const auto& bottom = lines.rows[y + 1];
    const auto same = ~(top ^ (top >> 1)) & ~(top ^ bottom) & ~(bottom ^ (bottom >> 1));
    penalty += 3 * static_cast<int>((same & pairs).count());
  }
  return penalty;
}

template <size_t N>
[[gnu::always_inline]] inline int bitRule3(const BitLines<N>& lines) {
  int penalty = 0;
  const auto rowValid = firstBits<N>(lines.width), columnValid = firstBits<N>(lines.height);
  for (int y = 0; y < lines.height; ++y) penalty += finderBits(lines.rows[y], rowValid);
  for (int x = 0; x < lines.width; ++x) penalty += finderBits(lines.columns[x], columnValid);
  return penalty;
}

template <size_t N>
[[gnu::always_inline]] inline int bitRule4(const BitLines<N>& lines) {
  const long numTotalCells = static_cast<long>(lines.width) * lines.height;
  if (numTotalCells == 0) return 0;
  long numDarkCells = 0;
  for (int y = 0; y < lines.height; ++y) numDarkCells += static_cast<long>(lines.rows[y].count());
  const long variances = std::labs(numDarkCells * 2 - numTotalCells) * 10 / numTotalCells;
  return static_cast<int>(variances) * 10;
}

template <size_t N>
[[gnu::always_inline]] inline int bitPenalty(const TByteMatrix& matrix,
                                             std::vector<std::bitset<N>>& buffer,
                                             std::vector<uint64_t>& words, int rules) {
  const BitLines<N> lines(matrix, buffer, words);
  int penalty = 0;
  if (rules & 1) penalty += bitRule1(lines);
  if (rules & 2) penalty += bitRule2(lines);
  if (rules & 4) penalty += bitRule3(lines);
  if (rules & 8) penalty += bitRule4(lines);
  return penalty;
}

// The rules in `rules` (bit 0: rule 1 .. bit 3: rule 4) over the matrix.
[[gnu::always_inline]] inline int penaltyBody(const TByteMatrix& matrix, TPenaltyScratch& scratch,
                                              int rules) {
  const int longest = std::max(matrix.GetWidth(), matrix.GetHeight());
  if (longest <= 64) return bitPenalty<64>(matrix, scratch.lines64, scratch.words, rules);
  if (longest <= 128) return bitPenalty<128>(matrix, scratch.lines128, scratch.words, rules);
  if (longest <= 192) return bitPenalty<192>(matrix, scratch.lines192, scratch.words, rules);
  const PenaltyLines lines(matrix, scratch.bytes);
  int penalty = 0;
  if (rules & 1) penalty += rule1(lines);
  if (rules & 2) penalty += rule2(lines);
  if (rules & 4) penalty += rule3(lines);
  if (rules & 8) penalty += rule4(lines);
  return penalty;
}

// The bit rules count bits: a processor with an instruction for that runs a copy that uses it.
__attribute__((target("popcnt"))) int penaltyWithPopcnt(const TByteMatrix& matrix,
                                                        TPenaltyScratch& scratch, int rules) {
  return penaltyBody(matrix, scratch, rules);
}

int penaltyPlain(const TByteMatrix& matrix, TPenaltyScratch& scratch, int rules) {
  return penaltyBody(matrix, scratch, rules);
}

int penaltyOf(const TByteMatrix& matrix, TPenaltyScratch& scratch, int rules) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  return popcnt ? penaltyWithPopcnt(matrix, scratch, rules) : penaltyPlain(matrix, scratch, rules);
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
  TPenaltyScratch scratch;
  return penaltyOf(matrix, scratch, 15);
}

int TMaskUtil::MaskPenalty(const TByteMatrix& matrix, TPenaltyScratch& scratch) {
  return penaltyOf(matrix, scratch, 15);
}

int TMaskUtil::ApplyMaskPenaltyRule1(const TByteMatrix& matrix) {
  TPenaltyScratch scratch;
  return penaltyOf(matrix, scratch, 1);
}

int TMaskUtil::ApplyMaskPenaltyRule2(const TByteMatrix& matrix) {
  TPenaltyScratch scratch;
  return penaltyOf(matrix, scratch, 2);
}

int TMaskUtil::ApplyMaskPenaltyRule3(const TByteMatrix& matrix) {
  TPenaltyScratch scratch;
  return penaltyOf(matrix, scratch, 4);
}

int TMaskUtil::ApplyMaskPenaltyRule4(const TByteMatrix& matrix) {
  TPenaltyScratch scratch;
  return penaltyOf(matrix, scratch, 8);
}

}  // namespace vy
