#pragma once
// The QR Code encoder: a text in, a module matrix out. The symbols follow ISO/IEC 18004 with
// one segment of one mode, no ECI designator and no structured append; the system itself only
// asks for error-correction level L. Drawing the symbol is left to the caller, which reads the
// modules through TQRCodeGenerator.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

using TIntegerArray = std::vector<int>;
using TByteArray = std::vector<uint8_t>;
using T2DByteArray = std::vector<std::vector<uint8_t>>;
// Indexed [column][row]; true is a dark module.
using T2DBooleanArray = std::vector<std::vector<bool>>;

// ---------------------------------------------------------------------------------------------
// Data encoding

// A growable string of bits, 32 to a word, bit i at position i mod 32 of word i div 32.
class TBitArray {
 public:
  TBitArray();
  explicit TBitArray(int size);

  void AppendBit(bool bit);
  // The numBits low bits of value, the most significant first. A count outside 0..32 is
  // refused: false, and nothing appended.
  bool AppendBits(uint32_t value, int numBits);
  void AppendBitArray(const TBitArray& newBitArray);

  bool Get(int i) const { return (Bits[static_cast<size_t>(i) >> 5] >> (i & 31)) & 1; }
  void SetBit(int index);
  int GetSize() const { return Size; }
  int GetSizeInBytes() const { return (Size + 7) / 8; }
  // numBytes bytes into source[offset...], each made of the next 8 bits from bitOffset on.
  void ToBytes(int bitOffset, TByteArray& source, int offset, int numBytes) const;
  // Word by word; a bit string of another word count leaves this one unchanged.
  void XorOperation(const TBitArray& other);

 private:
  void EnsureCapacity(int size);

  std::vector<uint32_t> Bits;
  int Size = 0;
};

// The order of the members is fixed; only numeric, alphanumeric and byte are ever produced.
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

class TErrorCorrectionLevel {
 public:
  // The two-bit code of the format information: L 1, M 0, Q 3, H 2.
  explicit TErrorCorrectionLevel(int bits = 1) : FBits(bits) {}
  static TErrorCorrectionLevel L() { return TErrorCorrectionLevel(1); }

  void Assign(const TErrorCorrectionLevel& source) { FBits = source.FBits; }
  int Bits() const { return FBits; }
  // Position in the order L, M, Q, H.
  int Ordinal() const;

 private:
  int FBits;
};

// One group of blocks of the same size.
struct TECB {
  int Count = 0;
  int DataCodewords = 0;
  int GetCount() const { return Count; }
  int GetDataCodewords() const { return DataCodewords; }
};
using TECBArray = std::vector<TECB>;

// The blocks of one version at one level.
class TECBlocks {
 public:
  TECBlocks() = default;
  TECBlocks(int ecCodewordsPerBlock, TECBArray ecBlocks)
      : ECCodewordsPerBlock(ecCodewordsPerBlock), ECBlocks(std::move(ecBlocks)) {}

  int GetECCodewordsPerBlock() const { return ECCodewordsPerBlock; }
  const TECBArray& GetECBlocks() const { return ECBlocks; }
  int GetNumBlocks() const;
  int GetTotalECCodewords() const { return ECCodewordsPerBlock * GetNumBlocks(); }

 private:
  int ECCodewordsPerBlock = 0;
  TECBArray ECBlocks;
};

class TVersion {
 public:
  // Versions 1 to 40; nothing for any other number.
  static std::optional<TVersion> GetVersionForNumber(int versionNum);
  // The smallest version whose data codewords at the level hold numInputBits.
  static std::optional<TVersion> ChooseVersion(int numInputBits, const TErrorCorrectionLevel& ecLevel);

  int GetVersionNumber() const { return VersionNumber; }
  const TIntegerArray& GetAlignmentPatternCenters() const { return AlignmentPatternCenters; }
  int GetTotalCodewords() const { return TotalCodewords; }
  int GetDimensionForVersion() const { return 17 + 4 * VersionNumber; }
  const TECBlocks& GetECBlocksForLevel(const TErrorCorrectionLevel& ecLevel) const;
  // Data codewords at the level: total codewords less its error-correction codewords.
  int GetDataCodewords(const TErrorCorrectionLevel& ecLevel) const;

 private:
  TVersion() = default;

  int VersionNumber = 0;
  TIntegerArray AlignmentPatternCenters;
  std::array<TECBlocks, 4> ECBlocks;  // L, M, Q, H
  int TotalCodewords = 0;
  int ECCodewords = 0;  // per block at level L
};

// ---------------------------------------------------------------------------------------------
// Error correction

class TGenericGFPoly;

// A Galois field GF(size) with α = 2.
class TGenericGF {
 public:
  TGenericGF(int primitive, int size, int b);
  // GF(256) over x^8 + x^4 + x^3 + x^2 + 1, generator roots from α^0.
  static TGenericGF CreateQRCodeField256() { return TGenericGF(0x11D, 256, 0); }

  static int AddOrSubtract(int a, int b) { return a ^ b; }
  int Exp(int a) const { return FExpTable[static_cast<size_t>(a)]; }
  int Log(int a) const { return FLogTable[static_cast<size_t>(a)]; }
  int Multiply(int a, int b) const;
  int Inverse(int a) const;
  TGenericGFPoly BuildMonomial(int degree, int coefficient) const;
  TGenericGFPoly GetZero() const;
  TGenericGFPoly GetOne() const;
  int GetGeneratorBase() const { return FGeneratorBase; }
  int GetSize() const { return FSize; }

 private:
  TIntegerArray FExpTable;
  TIntegerArray FLogTable;
  int FSize;
  int FPrimitive;
  int FGeneratorBase;
};

// A polynomial over a field, the coefficient of the highest power first, never with leading
// zeros except the polynomial 0. Values are never changed: every operation makes a new one.
// Operations between two fields, a division by 0 and a negative degree give the polynomial 0.
class TGenericGFPoly {
 public:
  TGenericGFPoly(const TGenericGF* field, TIntegerArray coefficients);

  int GetDegree() const { return static_cast<int>(FCoefficients.size()) - 1; }
  bool IsZero() const { return FCoefficients[0] == 0; }
  int GetCoefficient(int degree) const;
  const TIntegerArray& GetCoefficients() const { return FCoefficients; }
  const TIntegerArray& Coefficients() const { return FCoefficients; }

  TGenericGFPoly AddOrSubtract(const TGenericGFPoly& other) const;
  TGenericGFPoly Multiply(const TGenericGFPoly& other) const;
  TGenericGFPoly MultiplyByMonomial(int degree, int coefficient) const;
  // Quotient and remainder.
  std::array<TGenericGFPoly, 2> Divide(const TGenericGFPoly& other) const;

 private:
  const TGenericGF* FField;
  TIntegerArray FCoefficients;
};

class TReedSolomonEncoder {
 public:
  explicit TReedSolomonEncoder(const TGenericGF& field);
  // The generator of that degree, with the roots α^base to α^(base + degree - 1).
  const TGenericGFPoly& BuildGenerator(int degree);
  // toEncode holds the data codewords followed by ecBytes places, which receive the
  // error-correction codewords.
  void Encode(TIntegerArray& toEncode, int ecBytes);

 private:
  const TGenericGF& FField;
  std::vector<TGenericGFPoly> FCachedGenerators;
};

// The data codewords of one block and its error-correction codewords.
class TBlockPair {
 public:
  TBlockPair(TByteArray data, TByteArray errorCorrection)
      : FDataBytes(std::move(data)), FErrorCorrectionBytes(std::move(errorCorrection)) {}
  const TByteArray& GetDataBytes() const { return FDataBytes; }
  const TByteArray& GetErrorCorrectionBytes() const { return FErrorCorrectionBytes; }

 private:
  TByteArray FDataBytes;
  TByteArray FErrorCorrectionBytes;
};

// ---------------------------------------------------------------------------------------------
// Matrix and masks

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

class TMaskUtil {
 public:
  // Whether the mask inverts the module at column x, row y; true for patterns outside 0 to 7.
  static bool GetDataMaskBit(int maskPattern, int x, int y);
};

// ---------------------------------------------------------------------------------------------
// The encode

// The result of one encode.
class TQRCode {
 public:
  TQRCode() = default;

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
  // All steps in order; leaves the symbol in qrCode, or no matrix when no version holds the text.
  void EncodeText(std::string_view text, TQRCodeEncoding option, const TErrorCorrectionLevel& ecLevel,
                  TQRCode& qrCode);

  // Data steps.
  TMode SelectMode(std::u32string_view text, TQRCodeEncoding& option) const;
  std::u32string FilterText(std::u32string_view text, TMode mode, TQRCodeEncoding option) const;
  void AppendSegment(std::u32string_view text, TMode mode, TBitArray& bits, TQRCodeEncoding option);
  void AppendNumericSegment(std::u32string_view text, TBitArray& bits);
  void AppendAlphanumericSegment(std::u32string_view text, TBitArray& bits);
  void AppendByteSegment(std::u32string_view text, TBitArray& bits, TQRCodeEncoding option);
  void AppendModeIndicator(TMode mode, TBitArray& bits);
  void AppendCharacterCount(int numLetters, int versionNum, TMode mode, TBitArray& bits);
  void TerminateAndPad(int numDataBytes, TBitArray& bits);

  // Error-correction steps.
  void BlockSizes(int numTotalBytes, int numDataBytes, int numRSBlocks, int blockID,
                  int& numDataBytesInBlock, int& numECBytesInBlock);
  static TByteArray ComputeECBytes(const TByteArray& dataBytes, int numECBytesInBlock);
  void InterleaveBlocks(const TBitArray& bits, int numTotalBytes, int numDataBytes, int numRSBlocks,
                        TBitArray& result);

  // Mask steps.
  int SelectMaskPattern(const TBitArray& bits, const TErrorCorrectionLevel& ecLevel, int version,
                        TByteMatrix& matrix);
  static int MaskPenalty(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule1(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule2(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule3(const TByteMatrix& matrix);
  static int ApplyMaskPenaltyRule4(const TByteMatrix& matrix);

  // Set by any failed check; none can fail for a version chosen by the encode itself.
  bool FEncoderError = false;
};

// ---------------------------------------------------------------------------------------------
// The front class of the barcode drawing

class TQRCodeGenerator {
 public:
  TQRCodeGenerator() = default;

  const std::string& Data() const { return FData; }
  void SetData(std::string_view value);
  TQRCodeEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TQRCodeEncoding value);
  int QuietZone() const { return FQuietZone; }
  // 0 to 100; any other value is ignored.
  void SetQuietZone(int value);

  // Modules per side with the quiet zone.
  int Rows() const { return FRows; }
  int Columns() const { return FColumns; }
  // Row 0, column 0 is the top-left corner of the quiet zone.
  bool IsBlack(int row, int column) const;
  // The symbol without quiet zone, [column][row]; empty when the text fits no version.
  const T2DBooleanArray& Elements() const { return FElements; }

  // One encode at level L of the UTF-8 text.
  static T2DBooleanArray GenerateModuleMatrix(std::string_view text, TQRCodeEncoding option);

 private:
  void Rebuild();

  std::string FData;
  int FRows = 0;
  int FColumns = 0;
  TQRCodeEncoding FEncoding = qrAuto;
  int FQuietZone = 4;
  T2DBooleanArray FElements;
};

}  // namespace vy
