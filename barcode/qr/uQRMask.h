#pragma once
// The eight data masks of QR Code and the penalty that ISO/IEC 18004 gives a finished matrix
// (runs, 2 x 2 blocks, finder-like patterns, the dark proportion); the encoder builds the
// symbol under each mask and keeps the one with the lowest penalty.

#include <bitset>
#include <cstdint>
#include <vector>

#include "uQRMatrix.h"

namespace vy {

// Working memory of the penalty, kept between the masks of one symbol.
struct TPenaltyScratch {
  // Lines of up to 64, 128 and 192 modules, one bit a module (every symbol fits).
  std::vector<std::bitset<64>> lines64;
  std::vector<std::bitset<128>> lines128;
  std::vector<std::bitset<192>> lines192;
  std::vector<uint8_t> bytes;   // longer lines, one byte a module
  std::vector<uint64_t> words;  // the columns' bits while the lines are built
};

class TMaskUtil {
 public:
  // Whether the mask inverts the module at column x, row y; true for patterns outside 0 to 7.
  static bool GetDataMaskBit(int maskPattern, int x, int y);

  // The sum of the four rules over the whole matrix, function patterns included.
  static int MaskPenalty(const TByteMatrix& matrix);
  // The same, working in the caller's scratch memory, so that scoring the eight masks of one
  // symbol allocates once.
  static int MaskPenalty(const TByteMatrix& matrix, TPenaltyScratch& scratch);
  // Runs of five or more modules of one colour in a row or column.
  static int ApplyMaskPenaltyRule1(const TByteMatrix& matrix);
  // 2 x 2 squares of one colour.
  static int ApplyMaskPenaltyRule2(const TByteMatrix& matrix);
  // 1:1:3:1:1 patterns with four light modules inside the symbol before or after them.
  static int ApplyMaskPenaltyRule3(const TByteMatrix& matrix);
  // The distance of the dark proportion from one half, in steps of 5 %.
  static int ApplyMaskPenaltyRule4(const TByteMatrix& matrix);
};

}  // namespace vy
