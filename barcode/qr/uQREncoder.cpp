/*
 * Turns a UTF-8 text into a masked QR matrix. EncodeText drives the steps: the text becomes one or
 * more segments, the segments' bit lengths decide the version, and only then can headers, padding,
 * error correction and mask follow, since each depends on the version. The bits pass from segment
 * strings to one padded data string, then to the interleaved codewords and the matrix. The steps
 * report failure through FEncoderError, which is set but never cleared here, so one TEncoder
 * serves one encode.
 */
#include "uQREncoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "Codepage.h"
#include "uLog.h"
#include "uQRMask.h"
#include "uQRReedSolomon.h"
#include "uStrUtils.h"

namespace vy {
namespace {

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The most characters of a mode that the largest version holds at the level: a digit takes 10/3
// bits at least, an alphanumeric character 11/2, any other character a byte or more.
size_t maxCharacters(TMode mode, const TErrorCorrectionLevel& ecLevel) {
  // Built once, on first use. Entries are stored under Ordinal(), the same key the lookup below
  // uses, so the number passed to the constructor need not equal the ordinal.
  static const std::array<size_t, 4> kLargestDataBits = [] {
    std::array<size_t, 4> bits{};
    const std::optional<TVersion> largest = TVersion::GetVersionForNumber(40);
    for (int level = 0; level < 4; ++level) {
      const TErrorCorrectionLevel ec(level);
      bits[static_cast<size_t>(ec.Ordinal())] =
          8 * static_cast<size_t>(largest->GetDataCodewords(ec));
    }
    return bits;
  }();
  const size_t bits = kLargestDataBits[static_cast<size_t>(ecLevel.Ordinal())];
  // These are upper bounds, since the header bits are not deducted. At level L, version 40 has
  // 2,956 data codewords, or 23,648 bits, which gives 7,094 digits, 4,299 alphanumeric characters
  // or 2,956 others. A text just under the bound can still fit no version; ChooseVersion has the
  // last word.
  return mode == qmNumeric ? bits * 3 / 10 : mode == qmAlphanumeric ? bits * 2 / 11 : bits / 8;
}

void logTooLong(size_t count, const char* what) {
  log.warn("TEncoder", "QR data too long for any version, not encoded",
           std::to_string(count) + what);
}

std::string codePointName(char32_t c) {
  char name[16];
  // At least four hex digits, more when needed: U+00E9, U+1F600.
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

}  // namespace

// One segment of the data: its mode, its character count and its data bits.
struct TEncoder::TSegment {
  TMode mode = qmByte;
  // What is counted depends on the mode: characters for numeric and alphanumeric, bytes for byte
  // mode, double-byte codes for Kanji.
  int count = 0;
  TBitArray bits;
};

// ---------------------------------------------------------------------------------------------
// Modes

int ModeIndicator(TMode mode) {
  // Indexed by the enum value, so the table and the order of TMode must change together.
  static const int indicators[] = {0, 1, 2, 3, 4, 7, 8, 5, 9, 13};
  return indicators[mode];
}

int CharacterCountBits(TMode mode, int versionNumber) {
  // One row per TMode value, one column per version range: 1 to 9, 10 to 26, 27 to 40. A byte
  // segment thus has an 8-bit count at version 9 and a 16-bit one at version 10. Rows of zeros
  // belong to modes without a count here.
  static const int widths[][3] = {{0, 0, 0}, {10, 12, 14}, {9, 11, 13}, {0, 0, 0}, {8, 16, 16},
                                  {0, 0, 0}, {8, 10, 12},  {0, 0, 0},   {0, 0, 0}, {8, 10, 12}};
  int range = versionNumber <= 9 ? 0 : versionNumber <= 26 ? 1 : 2;
  return widths[mode][range];
}

// Lower-case letters are outside the set, so "Abc" is not alphanumeric, and under qrAuto it goes
// to byte mode.
int AlphanumericValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A') + 10;
  switch (c) {
    case U' ': return 36;
    case U'$': return 37;
    case U'%': return 38;
    case U'*': return 39;
    case U'+': return 40;
    case U'-': return 41;
    case U'.': return 42;
    case U'/': return 43;
    case U':': return 44;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// TQRCode

int TQRCode::At(int x, int y) {
  // Without a matrix the value is -1, which sets the error flag just as an unset module would.
  int value = FMatrix ? FMatrix->Get(x, y) : -1;
  if (value != 0 && value != 1) FQRCodeError = true;
  return value;
}

bool TQRCode::IsValid() const {
  // The byte counts, the block count and FMatrixWidth are set only by SetAll, so this can hold
  // only after that call as well as the single setters.
  return FECLevel.has_value() && FVersion != -1 && FMatrixWidth != -1 && FMaskPattern != -1 &&
         FNumTotalBytes != -1 && FNumDataBytes != -1 && FNumECBytes != -1 && FNumRSBlocks != -1 &&
         IsValidMaskPattern(FMaskPattern) && FNumTotalBytes == FNumDataBytes + FNumECBytes &&
         FMatrix && FMatrixWidth == FMatrix->GetWidth() &&
         FMatrix->GetWidth() == FMatrix->GetHeight();
}

void TQRCode::SetAll(int versionNum, int numBytes, int numDataBytes, int numRSBlocks,
                     int numECBytes, int matrixWidth) {
  FVersion = versionNum;
  FNumTotalBytes = numBytes;
  FNumDataBytes = numDataBytes;
  FNumRSBlocks = numRSBlocks;
  FNumECBytes = numECBytes;
  FMatrixWidth = matrixWidth;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: data

TMode TEncoder::SelectMode(std::u32string_view text, TQRCodeEncoding& option) const {
  // An explicit choice fixes the mode and leaves `option` as it is. Under qrAuto a byte-mode
  // result also replaces `option` with the encoding chosen, which FilterText and AppendSegment
  // must then be given.
  switch (option) {
    case qrNumeric: return qmNumeric;
    case qrAlphanumeric: return qmAlphanumeric;
    case qrISO88591:
    case qrUTF8NoBOM:
    case qrUTF8BOM:
    case qrShiftJIS: return qmByte;
    case qrAuto: break;
  }
  // all_of is true for an empty range, so without this test an empty text would come out as
  // numeric; it becomes an empty UTF-8 byte segment instead.
  if (!text.empty()) {
    // The tests run from the densest mode to the loosest, because a text that passes one also
    // passes the later ones. "123" passes all three and costs 10 bits as digits, 17 as
    // alphanumeric and 24 as bytes.
    if (std::all_of(text.begin(), text.end(), isDigit)) return qmNumeric;
    if (std::all_of(text.begin(), text.end(),
                    [](char32_t c) { return AlphanumericValue(c) != -1; }))
      return qmAlphanumeric;
    // Up to 255 a character is its own ISO 8859-1 byte, so U+00E9 takes one byte where UTF-8 needs
    // two.
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 255; })) {
      option = qrISO88591;
      return qmByte;
    }
  }
  option = qrUTF8NoBOM;
  return qmByte;
}

std::u32string TEncoder::FilterText(std::u32string_view text, TMode mode,
                                    TQRCodeEncoding option) const {
  std::u32string filtered;
  filtered.reserve(text.size());
  for (char32_t c : text) {
    // Characters the mode cannot hold are dropped without a log line: "12-34" under qrNumeric
    // becomes "1234". After an automatic choice nothing is dropped, as the mode was picked to hold
    // every character.
    bool keep = mode == qmNumeric        ? isDigit(c)
                : mode == qmAlphanumeric ? AlphanumericValue(c) != -1
                : mode == qmByte         ? option != qrISO88591 || c <= 255
                                         : true;
    if (keep) filtered += c;
  }
  return filtered;
}

void TEncoder::AppendSegment(std::u32string_view text, TMode mode, TBitArray& bits,
                             TQRCodeEncoding option) {
  // Kanji is not handled here, because it takes Shift_JIS codes and not code points;
  // ShiftJisSegments calls AppendKanjiSegment directly.
  switch (mode) {
    case qmNumeric: AppendNumericSegment(text, bits); break;
    case qmAlphanumeric: AppendAlphanumericSegment(text, bits); break;
    case qmByte: AppendByteSegment(text, bits, option); break;
    default: break;
  }
}

void TEncoder::AppendNumericSegment(std::u32string_view text, TBitArray& bits) {
  // Expects digits only, as FilterText leaves them; nothing is checked here. Groups of three take
  // 10 bits, a remaining pair 7 and a single digit 4: "12345" becomes 123 and 45, 17 bits in all.
  // Leading zeros survive because the character count tells a reader how many digits each group
  // has.
  size_t i = 0;
  while (i < text.size()) {
    int digit1 = static_cast<int>(text[i] - U'0');
    if (i + 2 < text.size()) {
      int digit2 = static_cast<int>(text[i + 1] - U'0');
      int digit3 = static_cast<int>(text[i + 2] - U'0');
      bits.AppendBits(static_cast<uint32_t>(digit1 * 100 + digit2 * 10 + digit3), 10);
      i += 3;
    } else if (i + 1 < text.size()) {
      int digit2 = static_cast<int>(text[i + 1] - U'0');
      bits.AppendBits(static_cast<uint32_t>(digit1 * 10 + digit2), 7);
      i += 2;
    } else {
      bits.AppendBits(static_cast<uint32_t>(digit1), 4);
      ++i;
    }
  }
}

void TEncoder::AppendAlphanumericSegment(std::u32string_view text, TBitArray& bits) {
  size_t i = 0;
  while (i < text.size()) {
    // A pair is one number in base 45, at most 44 * 45 + 44 = 2024, which fits 11 bits. "A1B"
    // gives 10 * 45 + 1 = 451 in 11 bits, then 11 in 6 bits. On a character outside the set, the
    // bits already appended stay, and the error flag marks the result as unusable.
    int code1 = AlphanumericValue(text[i]);
    if (code1 == -1) {
      FEncoderError = true;
      return;
    }
    if (i + 1 < text.size()) {
      int code2 = AlphanumericValue(text[i + 1]);
      if (code2 == -1) {
        FEncoderError = true;
        return;
      }
      bits.AppendBits(static_cast<uint32_t>(code1 * 45 + code2), 11);
      i += 2;
    } else {
      bits.AppendBits(static_cast<uint32_t>(code1), 6);
      ++i;
    }
  }
}

void TEncoder::AppendByteSegment(std::u32string_view text, TBitArray& bits,
                                 TQRCodeEncoding option) {
  const std::string utf8 = encodeUtf8(text);
  log.start("QRApp8.", std::to_string(static_cast<int>(option)), utf8);
  std::string bytes;
  switch (option) {
    case qrISO88591:
      // The cast keeps only the low 8 bits, so characters above 255 must have been filtered out
      // before.
      for (char32_t c : text) bytes += static_cast<char>(c);
      break;
    // The mark's three bytes are data like the rest and count towards the segment's length.
    case qrUTF8BOM: bytes = "\xEF\xBB\xBF" + utf8; break;
    case qrShiftJIS: {
      // Double-byte codes too (EncodeText gives them a Kanji segment); never a substitute.
      std::u16string codes;
      char32_t refused = 0;
      if (!shiftJisCodes(utf8, codes, refused)) {
        FEncoderError = true;
        break;
      }
      for (const char16_t code : codes) {
        // High byte first; a single-byte code adds just its one byte.
        if (code > 0xFF) bytes += static_cast<char>(code >> 8);
        bytes += static_cast<char>(code & 0xFF);
      }
      break;
    }
    default: bytes = utf8; break;
  }
  for (char b : bytes) bits.AppendBits(static_cast<uint8_t>(b), 8);
  log.fin("QRApp8.", "");
}

void TEncoder::AppendKanjiSegment(std::u16string_view codes, TBitArray& bits) {
  for (const char16_t code : codes) {
    // Moves both code ranges into one gapless numbering with 0xC0 values per high byte. 0x889F
    // less 0x8140 is 0x075F, so 7 * 192 + 95 = 1439. The first range ends at 5948 and the second
    // starts at 5952; the last code, 0xEBBF, gives 8191, the largest 13-bit value.
    int c = code;
    if (c >= 0x8140 && c <= 0x9FFC) {
      c -= 0x8140;
    } else if (c >= 0xE040 && c <= 0xEBBF) {
      c -= 0xC140;
    } else {
      FEncoderError = true;
      return;
    }
    bits.AppendBits(static_cast<uint32_t>((c >> 8) * 0xC0 + (c & 0xFF)), 13);
  }
}

// Runs of double-byte codes go in Kanji segments, where a reader takes them as Shift_JIS
// without guessing; runs of single bytes in byte segments.
std::vector<TEncoder::TSegment> TEncoder::ShiftJisSegments(std::u16string_view codes) {
  std::vector<TSegment> segments;
  // Each pass takes the longest run of one kind. The codes 0x41, 0x42, 0x889F give a byte segment
  // of count 2 with 16 bits and a Kanji segment of count 1 with 13 bits.
  for (size_t i = 0; i < codes.size();) {
    const bool kanji = codes[i] > 0xFF;
    size_t end = i;
    while (end < codes.size() && (codes[end] > 0xFF) == kanji) ++end;
    TSegment& segment = segments.emplace_back();
    segment.mode = kanji ? qmKanji : qmByte;
    segment.count = static_cast<int>(end - i);
    if (kanji) AppendKanjiSegment(codes.substr(i, end - i), segment.bits);
    else
      for (size_t k = i; k < end; ++k) segment.bits.AppendBits(codes[k], 8);
    i = end;
  }
  // EncodeText reads the mode of the first segment, so the list must never be empty.
  if (segments.empty()) segments.emplace_back();  // an empty byte segment
  return segments;
}

void TEncoder::AppendModeIndicator(TMode mode, TBitArray& bits) {
  bits.AppendBits(static_cast<uint32_t>(ModeIndicator(mode)), 4);
}

void TEncoder::AppendCharacterCount(int numLetters, int versionNum, TMode mode, TBitArray& bits) {
  int numBits = CharacterCountBits(mode, versionNum);
  // A count too wide for its field would be cut to its low bits and misread: an 8-bit field takes
  // 255 but not 256.
  if (numLetters < 0 || numLetters >= (1 << numBits)) {
    FEncoderError = true;
    return;
  }
  bits.AppendBits(static_cast<uint32_t>(numLetters), numBits);
}

void TEncoder::TerminateAndPad(int numDataBytes, TBitArray& bits) {
  const int capacity = numDataBytes * 8;
  if (bits.GetSize() > capacity) {
    FEncoderError = true;
    return;
  }
  // The terminator is four zero bits, or fewer when the data nearly fills the symbol. Zeros then
  // complete the byte, which cannot pass the capacity because that is a whole number of bytes. At
  // version 1-L (152 bits) "12345" takes 31 bits with its header, 35 with the terminator and 40
  // when aligned.
  for (int i = 0; i < 4 && bits.GetSize() < capacity; ++i) bits.AppendBit(false);
  while (bits.GetSize() % 8 != 0) bits.AppendBit(false);
  // Starts on a byte boundary, so 8-bit steps land exactly on the capacity; the 40-bit example
  // above gets 14 pad bytes.
  for (int i = 0; bits.GetSize() < capacity; ++i) bits.AppendBits(i % 2 == 0 ? 0xEC : 0x11, 8);
  if (bits.GetSize() != capacity) FEncoderError = true;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: error correction

void TEncoder::BlockSizes(int numTotalBytes, int numDataBytes, int numRSBlocks, int blockID,
                          int& numDataBytesInBlock, int& numECBytesInBlock) {
  numDataBytesInBlock = 0;
  numECBytesInBlock = 0;
  if (numRSBlocks <= 0 || blockID < 0 || blockID >= numRSBlocks) {
    FEncoderError = true;
    return;
  }
  // Blocks differ by at most one data byte, and every block has the same number of
  // error-correction bytes, so the remainder of the total is also the number of longer blocks.
  // Version 5-Q has 134 codewords, 62 of them data, in 4 blocks: the remainder is 2, so blocks 0
  // and 1 hold 15 data bytes, blocks 2 and 3 hold 16, and each has 33 - 15 = 18 for correction.
  const int numRsBlocksInGroup2 = numTotalBytes % numRSBlocks;
  const int numRsBlocksInGroup1 = numRSBlocks - numRsBlocksInGroup2;
  const int numTotalBytesInGroup1 = numTotalBytes / numRSBlocks;
  const int numTotalBytesInGroup2 = numTotalBytesInGroup1 + 1;
  const int numDataBytesInGroup1 = numDataBytes / numRSBlocks;
  const int numDataBytesInGroup2 = numDataBytesInGroup1 + 1;
  const int numEcBytesInGroup = numTotalBytesInGroup1 - numDataBytesInGroup1;
  if (numRsBlocksInGroup1 * numTotalBytesInGroup1 + numRsBlocksInGroup2 * numTotalBytesInGroup2 !=
      numTotalBytes) {
    FEncoderError = true;
    return;
  }
  numDataBytesInBlock = blockID < numRsBlocksInGroup1 ? numDataBytesInGroup1 : numDataBytesInGroup2;
  numECBytesInBlock = numEcBytesInGroup;
}

TByteArray TEncoder::ComputeECBytes(const TByteArray& dataBytes, int numECBytesInBlock) {
  // The Reed-Solomon encoder works in place on integers: the data comes first, with zeroed room
  // for the correction codewords behind it, and that tail is what is read back below.
  TIntegerArray toEncode(dataBytes.size() + static_cast<size_t>(numECBytesInBlock), 0);
  std::copy(dataBytes.begin(), dataBytes.end(), toEncode.begin());
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  encoder.Encode(toEncode, numECBytesInBlock);
  TByteArray ecBytes(static_cast<size_t>(numECBytesInBlock));
  for (size_t i = 0; i < ecBytes.size(); ++i)
    ecBytes[i] = static_cast<uint8_t>(toEncode[dataBytes.size() + i]);
  return ecBytes;
}

void TEncoder::InterleaveBlocks(const TBitArray& bits, int numTotalBytes, int numDataBytes,
                                int numRSBlocks, TBitArray& result) {
  // The data must already have gone through TerminateAndPad, since the blocks are cut from exactly
  // numDataBytes bytes.
  if (bits.GetSizeInBytes() != numDataBytes) {
    FEncoderError = true;
    return;
  }
  int dataBytesOffset = 0;
  size_t maxNumDataBytes = 0;
  size_t maxNumEcBytes = 0;
  std::vector<TBlockPair> blocks;
  blocks.reserve(static_cast<size_t>(std::max(numRSBlocks, 0)));
  for (int i = 0; i < numRSBlocks; ++i) {
    int numDataBytesInBlock = 0;
    int numEcBytesInBlock = 0;
    BlockSizes(numTotalBytes, numDataBytes, numRSBlocks, i, numDataBytesInBlock, numEcBytesInBlock);
    // Checked before ToBytes, so that no block reads past the end of the data.
    if (dataBytesOffset + numDataBytesInBlock > numDataBytes) {
      FEncoderError = true;
      return;
    }
    TByteArray dataBytes(static_cast<size_t>(numDataBytesInBlock));
    bits.ToBytes(8 * dataBytesOffset, dataBytes, 0, numDataBytesInBlock);
    TByteArray ecBytes = ComputeECBytes(dataBytes, numEcBytesInBlock);
    maxNumDataBytes = std::max(maxNumDataBytes, dataBytes.size());
    maxNumEcBytes = std::max(maxNumEcBytes, ecBytes.size());
    blocks.emplace_back(std::move(dataBytes), std::move(ecBytes));
    dataBytesOffset += numDataBytesInBlock;
  }
  if (dataBytesOffset != numDataBytes) {
    FEncoderError = true;
    return;
  }
  // Takes byte i of every block before byte i + 1 of any, so that local damage is spread over
  // several blocks. Shorter blocks sit out the last round: with 15, 15, 16 and 16 data bytes,
  // round 15 appends only two. The correction bytes follow in the same way.
  for (size_t i = 0; i < maxNumDataBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetDataBytes().size()) result.AppendBits(block.GetDataBytes()[i], 8);
  for (size_t i = 0; i < maxNumEcBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetErrorCorrectionBytes().size())
        result.AppendBits(block.GetErrorCorrectionBytes()[i], 8);
  // Compares the whole string, so `result` has to be empty on entry.
  if (result.GetSizeInBytes() != numTotalBytes) FEncoderError = true;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: masks

int TEncoder::SelectMaskPattern(const TBitArray& bits, const TErrorCorrectionLevel& ecLevel,
                                int version, TByteMatrix& matrix) {
  int minPenalty = INT_MAX;
  int bestMaskPattern = -1;
  TMatrixUtil matrixUtil;
  // Placing the codewords needs no mask number, so it is done once, before the loop; only the
  // masking is repeated for each candidate.
  matrixUtil.PlaceUnmasked(bits, ecLevel, version, matrix.GetWidth());
  TPenaltyScratch scoring;
  for (int maskPattern = 0; maskPattern < 8; ++maskPattern) {
    matrixUtil.BuildMasked(maskPattern, matrix);
    int penalty = TMaskUtil::MaskPenalty(matrix, scoring);
    // The strict comparison keeps the lowest pattern number when penalties tie.
    if (penalty < minPenalty) {
      minPenalty = penalty;
      bestMaskPattern = maskPattern;
    }
  }
  // The matrix is left as the symbol under the chosen mask.
  matrixUtil.BuildMasked(bestMaskPattern, matrix);
  return bestMaskPattern;
}

// This and the four rule functions below only forward to TMaskUtil, whose versions without a
// scratch argument set up their own buffers on each call; SelectMaskPattern shares one scratch
// over its eight candidates.
int TEncoder::MaskPenalty(const TByteMatrix& matrix) { return TMaskUtil::MaskPenalty(matrix); }

int TEncoder::ApplyMaskPenaltyRule1(const TByteMatrix& matrix) {
  return TMaskUtil::ApplyMaskPenaltyRule1(matrix);
}

int TEncoder::ApplyMaskPenaltyRule2(const TByteMatrix& matrix) {
  return TMaskUtil::ApplyMaskPenaltyRule2(matrix);
}

int TEncoder::ApplyMaskPenaltyRule3(const TByteMatrix& matrix) {
  return TMaskUtil::ApplyMaskPenaltyRule3(matrix);
}

int TEncoder::ApplyMaskPenaltyRule4(const TByteMatrix& matrix) {
  return TMaskUtil::ApplyMaskPenaltyRule4(matrix);
}

// ---------------------------------------------------------------------------------------------
// TEncoder: the whole encode

void TEncoder::EncodeText(std::string_view text, TQRCodeEncoding option,
                          const TErrorCorrectionLevel& ecLevel, TQRCode& qrCode) {
  // Data far too long for any version is refused before it is read: a character is four bytes
  // at most, and only the numeric, alphanumeric and ISO 8859-1 choices drop characters.
  const bool dropsCharacters =
      option == qrNumeric || option == qrAlphanumeric || option == qrISO88591;
  // The mode is not known yet, so the most generous bound, that for digits, is used. At level L it
  // is 7,094, so a text is refused here from 28,380 bytes on.
  if (!dropsCharacters && text.size() / 4 > maxCharacters(qmNumeric, ecLevel)) {
    logTooLong(text.size() / 4, " characters or more");
    return;
  }
  std::vector<TSegment> segments;
  if (option == qrShiftJIS) {
    std::u16string codes;
    char32_t refused = 0;
    // Nothing is filtered on this path: a single character without a code refuses the whole text.
    if (!shiftJisCodes(text, codes, refused)) {
      log.warn("TEncoder", "QR data holds a character that Shift_JIS cannot, not encoded",
               codePointName(refused));
      return;
    }
    segments = ShiftJisSegments(codes);
  } else {
    const std::u32string characters = utf8ToCodePoints(text);
    // A copy, because SelectMode may replace qrAuto with the encoding it settles on; the two steps
    // after it must see that value.
    TQRCodeEncoding encoding = option;
    const TMode mode = SelectMode(characters, encoding);
    const std::u32string filtered = FilterText(characters, mode, encoding);
    if (filtered.size() > maxCharacters(mode, ecLevel)) {
      logTooLong(filtered.size(), " characters");
      return;
    }
    TSegment& segment = segments.emplace_back();
    segment.mode = mode;
    AppendSegment(filtered, mode, segment.bits, encoding);
    // Read after AppendSegment, because a byte-mode count is in encoded bytes: U+00E9 counts as 2
    // in UTF-8, and a byte order mark adds 3.
    segment.count =
        mode == qmByte ? segment.bits.GetSizeInBytes() : static_cast<int>(filtered.size());
  }

  // The count fields widen at versions 10 and 27: the smallest version of the first range whose
  // widths let a version of it hold the data.
  auto bitsAt = [&](int versionNumber) {
    int bits = 0;
    for (const TSegment& segment : segments)
      bits += 4 + CharacterCountBits(segment.mode, versionNumber) + segment.bits.GetSize();
    return bits;
  };
  std::optional<TVersion> version;
  // Each range is tried with its own count widths, and a result beyond the range is tried again
  // with the wider ones. At level L, 231 bytes need 4 + 8 + 1848 = 1860 bits, above the 1856 of
  // version 9; with a 16-bit count they need 1868, and version 10 holds them. If nothing fits at
  // the narrower widths, wider ones cannot help, so the loop stops.
  for (const auto& [first, last] : {std::pair{1, 9}, std::pair{10, 26}, std::pair{27, 40}}) {
    version = TVersion::ChooseVersion(bitsAt(first), ecLevel);
    if (!version || version->GetVersionNumber() <= last) break;
  }
  if (!version) {
    logTooLong(static_cast<size_t>(bitsAt(1)), " bits");
    return;
  }

  TBitArray headerAndDataBits;
  // Each segment carries its own mode and count in front of its data. The count widths match those
  // measured by bitsAt, as the chosen version lies in the range it was measured for.
  for (const TSegment& segment : segments) {
    AppendModeIndicator(segment.mode, headerAndDataBits);
    AppendCharacterCount(segment.count, version->GetVersionNumber(), segment.mode,
                         headerAndDataBits);
    headerAndDataBits.AppendBitArray(segment.bits);
  }

  const TECBlocks& ecBlocks = version->GetECBlocksForLevel(ecLevel);
  const int numDataBytes = version->GetTotalCodewords() - ecBlocks.GetTotalECCodewords();
  TerminateAndPad(numDataBytes, headerAndDataBits);

  TBitArray finalBits;
  InterleaveBlocks(headerAndDataBits, version->GetTotalCodewords(), numDataBytes,
                   ecBlocks.GetNumBlocks(), finalBits);
  // None of the checks can fail for a version chosen above; should one fail all the same, no
  // symbol is better than a damaged one.
  if (FEncoderError) return;

  // qrCode is written only from here on, so a refused text leaves it as the caller passed it.
  qrCode.SetECLevel(ecLevel);
  qrCode.SetMode(segments.front().mode);
  qrCode.SetVersion(version->GetVersionNumber());

  const int dimension = version->GetDimensionForVersion();
  TByteMatrix matrix(dimension, dimension);
  // Fills the matrix as well as choosing the mask, so it has to run before the matrix is moved
  // into qrCode.
  qrCode.SetMaskPattern(SelectMaskPattern(finalBits, ecLevel, version->GetVersionNumber(), matrix));
  qrCode.SetMatrix(std::move(matrix));
}

}  // namespace vy
