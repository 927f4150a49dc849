#pragma once
// One QR encode: a UTF-8 text in, a finished module matrix out, at a given error-correction
// level. The encoder chooses the mode (numeric, alphanumeric or byte; one segment, no ECI; for
// Shift_JIS, Kanji segments for the JIS X 0208 characters and byte segments for the rest), the
// smallest version that holds the data, the block split and interleaving, and the mask with the
// lowest penalty; its steps are public so that each can be checked on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uQRBitArray.h"
#include "uQRMatrix.h"
#include "uQRVersion.h"

namespace vy {

// The order of the members is fixed; only numeric, alphanumeric, byte and Kanji are ever
// produced.
enum TMode {
  qmTerminator,
  qmNumeric,
  qmAlphanumeric,
  qmStructuredAppend,
  qmByte,
  qmECI,
  qmKanji,
  qmFNC1FirstPosition,
  qmFNC1SecondPosition,
  qmHanzi
};

int ModeIndicator(TMode mode);
// Width of the character count field of the mode at the version.
int CharacterCountBits(TMode mode, int versionNumber);

// The caller's choice of mode and, for byte mode, of the text's byte encoding.
enum TQRCodeEncoding {
  qrAuto = 0,
  qrNumeric = 1,
  qrAlphanumeric = 2,
  qrISO88591 = 3,
  qrUTF8NoBOM = 4,
  qrUTF8BOM = 5,
  qrShiftJIS = 6
};

// Value of a character in the 45-character alphanumeric set, -1 outside it.
int AlphanumericValue(char32_t c);

// The result of one encode.
class TQRCode {
 public:
  TQRCode() = default;

  // The mode of the first segment.
  TMode GetMode() const { return FMode; }
  void SetMode(TMode mode) { FMode = mode; }
  const std::optional<TErrorCorrectionLevel>& GetECLevel() const { return FECLevel; }
  void SetECLevel(const TErrorCorrectionLevel& level) { FECLevel = level; }
  int GetVersion() const { return FVersion; }
  void SetVersion(int version) { FVersion = version; }
  int GetMaskPattern() const { return FMaskPattern; }
  void SetMaskPattern(int mask) { FMaskPattern = mask; }
  // Null until an encode has finished a symbol.
  const TByteMatrix* GetMatrix() const { return FMatrix ? &*FMatrix : nullptr; }
  void SetMatrix(TByteMatrix matrix) { FMatrix = std::move(matrix); }

  // The matrix value; anything but 0 or 1 sets FQRCodeError.
  int At(int x, int y);
  static bool IsValidMaskPattern(int maskPattern) { return maskPattern >= 0 && maskPattern < 8; }
  bool IsValid() const;
  void SetAll(int versionNum, int numBytes, int numDataBytes, int numRSBlocks, int numECBytes,
              int matrixWidth);
  bool FQRCodeError = false;

 private:
  TMode FMode = qmTerminator;
  std::optional<TErrorCorrectionLevel> FECLevel;
  int FVersion = -1;
  int FMatrixWidth = -1;
  int FMaskPattern = -1;
  int FNumTotalBytes = -1;
  int FNumDataBytes = -1;
  int FNumECBytes = -1;
  int FNumRSBlocks = -1;
  std::optional<TByteMatrix> FMatrix;
};

// One encode. The text is UTF-8; it is read as a sequence of characters (code points).
class TEncoder {
 public:
  // All steps in order; leaves the symbol in qrCode, or no matrix (logged) when no version holds
  // the text or, for Shift_JIS, a character has no Shift_JIS code (`shiftJisCodes`).
  void EncodeText(std::string_view text, TQRCodeEncoding option,
                  const TErrorCorrectionLevel& ecLevel, TQRCode& qrCode);

  // Data steps.
  TMode SelectMode(std::u32string_view text, TQRCodeEncoding& option) const;
  std::u32string FilterText(std::u32string_view text, TMode mode, TQRCodeEncoding option) const;
  void AppendSegment(std::u32string_view text, TMode mode, TBitArray& bits, TQRCodeEncoding option);
  void AppendNumericSegment(std::u32string_view text, TBitArray& bits);
  void AppendAlphanumericSegment(std::u32string_view text, TBitArray& bits);
  void AppendByteSegment(std::u32string_view text, TBitArray& bits, TQRCodeEncoding option);
  // Double-byte Shift_JIS codes of JIS X 0208, 13 bits each.
  void AppendKanjiSegment(std::u16string_view codes, TBitArray& bits);
  void AppendModeIndicator(TMode mode, TBitArray& bits);
  void AppendCharacterCount(int numLetters, int versionNum, TMode mode, TBitArray& bits);
  void TerminateAndPad(int numDataBytes, TBitArray& bits);

  // Error-correction steps.
  void BlockSizes(int numTotalBytes, int numDataBytes, int numRSBlocks, int blockID,
                  int& numDataBytesInBlock, int& numECBytesInBlock);
  static TByteArray ComputeECBytes(const TByteArray& dataBytes, int numECBytesInBlock);
  void InterleaveBlocks(const TBitArray& bits, int numTotalBytes, int numDataBytes, int numRSBlocks,
                        TBitArray& result);

  // Mask steps; the penalties are TMaskUtil's. SelectMaskPattern leaves `matrix` as the symbol
  // under the mask it returns.
  int SelectMaskPattern(const TBitArray& bits, const TErrorCorrectionLevel& ecLevel, int version,
                        TByteMatrix& matrix);
  static int MaskPenalty(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule1(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule2(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule3(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule4(const TByteMatrix& matrix);

  // Set by any failed check; none can fail for a version chosen by the encode itself.
  bool FEncoderError = false;

 private:
  struct TSegment;
  std::vector<TSegment> ShiftJisSegments(std::u16string_view codes);
};

}  // namespace vy
