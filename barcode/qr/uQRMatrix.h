#pragma once
// The module matrix of a QR symbol and its builder: finder, alignment and timing patterns,
// format and version information, then the codewords under a data mask, placed as ISO/IEC 18004
// lays them out. Which mask to use is the encoder's choice; the mask conditions are TMaskUtil's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uQRBitArray.h"
#include "uQRVersion.h"

namespace vy {

using T2DByteArray = std::vector<std::vector<uint8_t>>;

// Modules hold 0 (light), 1 (dark) or 255 (empty, not yet placed); (x, y) is column x, row y.
class TByteMatrix {
 public:
  TByteMatrix(int width, int height);

  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void Clear(uint8_t value);
  // The module's value, -1 for an empty module.
  int Get(int x, int y) const;
  uint8_t Raw(int x, int y) const { return Bytes[static_cast<size_t>(y)][static_cast<size_t>(x)]; }
  void SetBoolean(int x, int y, bool value) { SetInteger(x, y, value ? 1 : 0); }
  void SetInteger(int x, int y, int value) {
    Bytes[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(value);
  }
  const T2DByteArray& GetArray() const { return Bytes; }
  // One capital letter per row from the row's sum of module values; for diagnostics.
  std::string Hash() const;
  void Assign(const TByteMatrix& source) { *this = source; }

 private:
  T2DByteArray Bytes;
  int FWidth;
  int FHeight;
};

class TMatrixUtil {
 public:
  // Fills the matrix completely: function patterns, format and version information, and the
  // data bits under the mask; maskPattern -1 places the data without a mask.
  void BuildMatrix(const TBitArray& dataBits, const TErrorCorrectionLevel& ecLevel, int version,
                   int maskPattern, TByteMatrix& matrix);
  // A placement met a module already set, or data bits were left over; cannot happen for a
  // matrix of the right size.
  bool FMatrixUtilError = false;

 private:
  void EmbedBasicPatterns(int version, TByteMatrix& matrix);
  void EmbedTypeInfo(const TErrorCorrectionLevel& ecLevel, int maskPattern, TByteMatrix& matrix);
  void MaybeEmbedVersionInfo(int version, TByteMatrix& matrix);
  void EmbedDataBits(const TBitArray& dataBits, int maskPattern, TByteMatrix& matrix);
  void EmbedPositionDetectionPattern(int xStart, int yStart, TByteMatrix& matrix);
};

}  // namespace vy
