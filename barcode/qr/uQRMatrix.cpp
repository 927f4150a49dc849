/*
 * Places the modules of a symbol into a square matrix, in an order that matters: finders,
 * separators and the dark module, alignment patterns, timing, format and version information, then
 * data in whatever is still 255. BuildMatrix does this in one pass for one mask. PlaceUnmasked
 * does it once without a mask and remembers the data positions, so that BuildMasked can copy that
 * matrix and flip modules instead of placing the bits again; it must therefore run before
 * BuildMasked. Misplacements are reported through FMatrixUtilError, not by a return value.
 */
#include "uQRMatrix.h"

#include <algorithm>
#include <optional>

#include "uQRMask.h"

namespace vy {

// ---------------------------------------------------------------------------------------------
// TByteMatrix

TByteMatrix::TByteMatrix(int width, int height)
    : Bytes(static_cast<size_t>(std::max(height, 0)),
            std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)), 0)),
      FWidth(std::max(width, 0)),
      FHeight(std::max(height, 0)) {}

void TByteMatrix::Clear(uint8_t value) {
  for (auto& row : Bytes) std::fill(row.begin(), row.end(), value);
}

int TByteMatrix::Get(int x, int y) const {
  uint8_t value = Raw(x, y);
  return value == 255 ? -1 : value;
}

// A row of 27 dark modules and no empty one gives 27 % 26 = 1, the letter B. An empty module adds
// its raw 255 to the sum.
std::string TByteMatrix::Hash() const {
  std::string hash;
  for (const auto& row : Bytes) {
    int sum = 0;
    for (uint8_t value : row) sum += value;
    hash += static_cast<char>('A' + sum % 26);
  }
  return hash;
}

// ---------------------------------------------------------------------------------------------
// TMatrixUtil

namespace {

constexpr uint8_t kEmpty = 255;

const int kPositionDetectionPattern[7][7] = {
    {1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}};

const int kPositionAdjustmentPattern[5][5] = {
    {1, 1, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 0, 1, 0, 1}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};

// Where bit i of the format information goes, bit 0 the least significant.
const int kTypeInfoCoordinates[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                         {8, 5}, {8, 7}, {8, 8}, {7, 8}, {5, 8},
                                         {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};

constexpr int kTypeInfoPoly = 0x537;
constexpr int kTypeInfoMaskPattern = 0x5412;
constexpr int kVersionInfoPoly = 0x1F25;

// Counts the bits up to the highest one set: 0x537 gives 11 and 0 gives 0. The value must not be
// negative, since shifting right would then never reach 0.
int bitLength(int value) {
  int n = 0;
  for (; value != 0; value >>= 1) ++n;
  return n;
}

// Divides over GF(2) and returns the remainder: the value is moved up by the degree of poly, then
// poly is aligned under the highest set bit and XORed until fewer bits than its own remain. Value
// 1 with poly 0x537 becomes 0x400, and one XOR leaves 0x137.
int calculateBCHCode(int value, int poly) {
  int msbSetInPoly = bitLength(poly);
  value <<= msbSetInPoly - 1;
  while (bitLength(value) >= msbSetInPoly) value ^= poly << (bitLength(value) - msbSetInPoly);
  return value;
}

}  // namespace

void TMatrixUtil::BuildMatrix(const TBitArray& dataBits, const TErrorCorrectionLevel& ecLevel,
                              int version, int maskPattern, TByteMatrix& matrix) {
  matrix.Clear(kEmpty);
  EmbedBasicPatterns(version, matrix);
  EmbedTypeInfo(ecLevel, maskPattern, matrix);
  MaybeEmbedVersionInfo(version, matrix);
  EmbedDataBits(dataBits, maskPattern, matrix);
}

void TMatrixUtil::PlaceUnmasked(const TBitArray& dataBits, const TErrorCorrectionLevel& ecLevel,
                                int version, int dimension) {
  // Only the address is kept, so the caller's level object must live until the last BuildMasked.
  FECLevel = &ecLevel;
  FUnmasked = TByteMatrix(dimension, dimension);
  FUnmasked.Clear(kEmpty);
  EmbedBasicPatterns(version, FUnmasked);
  // Mask 0 merely fills the format modules so that they are not taken for data; BuildMasked writes
  // the final value.
  EmbedTypeInfo(ecLevel, 0, FUnmasked);
  MaybeEmbedVersionInfo(version, FUnmasked);
  // The positions must be collected between the function patterns and the data bits, while 255
  // still marks the free modules.
  FData.clear();
  for (int y = 0; y < dimension; ++y)
    for (int x = 0; x < dimension; ++x)
      if (FUnmasked.Raw(x, y) == kEmpty) FData.push_back({x, y});
  EmbedDataBits(dataBits, -1, FUnmasked);
}

namespace {

// The data modules of the matrix flipped where the mask says, one loop per mask so that the
// mask's rule is inlined.
template <typename Module, typename Rule>
void flipData(TByteMatrix& matrix, const std::vector<Module>& data, Rule rule) {
  // The XOR needs modules of 0 or 1, so the data bits must already be placed.
  for (const Module& m : data)
    if (rule(m.x, m.y)) matrix.SetInteger(m.x, m.y, matrix.Raw(m.x, m.y) ^ 1);
}

}  // namespace

void TMatrixUtil::BuildMasked(int maskPattern, TByteMatrix& matrix) {
  matrix.Assign(FUnmasked);
  switch (maskPattern) {
    case 0: flipData(matrix, FData, [](int x, int y) { return ((y + x) & 1) == 0; }); break;
    case 1: flipData(matrix, FData, [](int, int y) { return (y & 1) == 0; }); break;
    case 2: flipData(matrix, FData, [](int x, int) { return x % 3 == 0; }); break;
    case 3: flipData(matrix, FData, [](int x, int y) { return (y + x) % 3 == 0; }); break;
    case 4:
      flipData(matrix, FData, [](int x, int y) { return (((y / 2) + (x / 3)) & 1) == 0; });
      break;
    case 5:
      flipData(matrix, FData, [](int x, int y) { return ((y * x) & 1) + ((y * x) % 3) == 0; });
      break;
    case 6:
      flipData(matrix, FData,
               [](int x, int y) { return ((((y * x) & 1) + ((y * x) % 3)) & 1) == 0; });
      break;
    case 7:
      flipData(matrix, FData,
               [](int x, int y) { return ((((y * x) % 3) + ((y + x) & 1)) & 1) == 0; });
      break;
    default: flipData(matrix, FData, [](int, int) { return true; }); break;
  }
  // The copy carries the format information of mask 0, which is overwritten here for the mask in
  // use.
  if (FECLevel) EmbedTypeInfo(*FECLevel, maskPattern, matrix);
}

void TMatrixUtil::EmbedPositionDetectionPattern(int xStart, int yStart, TByteMatrix& matrix) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      matrix.SetInteger(xStart + x, yStart + y, kPositionDetectionPattern[y][x]);
}

void TMatrixUtil::EmbedBasicPatterns(int version, TByteMatrix& matrix) {
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  // Finder patterns with their separators.
  EmbedPositionDetectionPattern(0, 0, matrix);
  EmbedPositionDetectionPattern(w - 7, 0, matrix);
  EmbedPositionDetectionPattern(0, h - 7, matrix);
  auto setLight = [&](int x, int y) {
    if (matrix.Raw(x, y) != kEmpty) FMatrixUtilError = true;
    matrix.SetInteger(x, y, 0);
  };
  // The row loop covers the separator corners and the column loop leaves them out, because a
  // module set twice would raise the error flag.
  for (int x = 0; x < 8; ++x) {
    setLight(x, 7);
    setLight(w - 8 + x, 7);
    setLight(x, h - 8);
  }
  for (int y = 0; y < 7; ++y) {
    setLight(7, y);
    setLight(w - 8, y);
    setLight(7, h - 7 + y);
  }
  // The dark module.
  if (matrix.Raw(8, h - 8) != kEmpty) FMatrixUtilError = true;
  matrix.SetInteger(8, h - 8, 1);
  // Alignment patterns; a centre on a finder pattern is not empty and is skipped.
  if (version >= 2) {
    // Alignment comes before timing because some centres lie on row or column 6: with the timing
    // lines already drawn they would not be empty, and their patterns would be skipped.
    std::optional<TVersion> v = TVersion::GetVersionForNumber(version);
    const TIntegerArray centers = v ? v->GetAlignmentPatternCenters() : TIntegerArray();
    for (int row : centers) {
      for (int column : centers) {
        if (matrix.Raw(column, row) != kEmpty) continue;
        for (int dy = 0; dy < 5; ++dy)
          for (int dx = 0; dx < 5; ++dx)
            matrix.SetInteger(column - 2 + dx, row - 2 + dy, kPositionAdjustmentPattern[dy][dx]);
      }
    }
  }
  // Timing patterns.
  for (int i = 8; i < w - 8; ++i) {
    int bit = (i + 1) % 2;
    if (matrix.Raw(i, 6) == kEmpty) matrix.SetInteger(i, 6, bit);
    if (matrix.Raw(6, i) == kEmpty) matrix.SetInteger(6, i, bit);
  }
}

void TMatrixUtil::EmbedTypeInfo(const TErrorCorrectionLevel& ecLevel, int maskPattern,
                                TByteMatrix& matrix) {
  // Level code × 8 + mask, kept to five bits: a matrix without a mask (-1) still gets the sum.
  int typeInfo = (ecLevel.Bits() * 8 + maskPattern) & 0x1F;
  // Five value bits and ten check bits, then a fixed XOR, without which value 0 would be written
  // as fifteen light modules. Value 1 gives 0x537 before the XOR and 0x5125 after it.
  int bits = ((typeInfo << 10) | calculateBCHCode(typeInfo, kTypeInfoPoly)) ^ kTypeInfoMaskPattern;
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  for (int i = 0; i < 15; ++i) {
    int bit = (bits >> i) & 1;
    matrix.SetInteger(kTypeInfoCoordinates[i][0], kTypeInfoCoordinates[i][1], bit);
    // The second copy is split: bits 0 to 7 run left from the right edge in row 8, bits 8 to 14
    // run down column 8 from h - 7, just below the dark module.
    if (i < 8) matrix.SetInteger(w - 1 - i, 8, bit);
    else matrix.SetInteger(8, h - 15 + i, bit);
  }
}

void TMatrixUtil::MaybeEmbedVersionInfo(int version, TByteMatrix& matrix) {
  if (version < 7) return;
  // Six version bits above twelve check bits: version 7 gives 0x7C94. The two copies mirror each
  // other across the diagonal, and h serves for both axes because the matrix is square.
  int bits = (version << 12) | calculateBCHCode(version, kVersionInfoPoly);
  const int h = matrix.GetHeight();
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3; ++j) {
      int bit = (bits >> (3 * i + j)) & 1;
      matrix.SetInteger(i, h - 11 + j, bit);
      matrix.SetInteger(h - 11 + j, i, bit);
    }
  }
}

// Walks pairs of columns from the right edge, alternately up and down, right module first, and
// fills the empty modules. Once the bits run out, the rest are placed as 0, still masked.
void TMatrixUtil::EmbedDataBits(const TBitArray& dataBits, int maskPattern, TByteMatrix& matrix) {
  int bitIndex = 0;
  int direction = -1;  // up first
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  int x = w - 1;
  int y = h - 1;
  while (x > 0) {
    // Shifting by one here keeps the later pairs whole: with width 21, x runs 20, 18, ... 8, 5, 3,
    // 1.
    if (x == 6) x = 5;  // the vertical timing pattern
    while (y >= 0 && y < h) {
      for (int i = 0; i < 2; ++i) {
        int xx = x - i;
        if (matrix.Raw(xx, y) != kEmpty) continue;
        bool bit = false;
        if (bitIndex < dataBits.GetSize()) bit = dataBits.Get(bitIndex++);
        if (maskPattern != -1) bit ^= TMaskUtil::GetDataMaskBit(maskPattern, xx, y);
        matrix.SetBoolean(xx, y, bit);
      }
      y += direction;
    }
    // y has just left the matrix, at -1 or h; reversing first and then stepping brings it back to
    // the edge row for the next pair.
    direction = -direction;
    y += direction;
    x -= 2;
  }
  if (bitIndex != dataBits.GetSize()) FMatrixUtilError = true;
}

}  // namespace vy
