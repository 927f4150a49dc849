/*
 * Checks the QR encoder from the bottom up: bit strings, segments, version tables, error
 * correction, matrix drawing, mask choice and at last the front class that holds text, encoding
 * and quiet zone. Small helpers turn bit arrays and matrices into hex or digit strings, so that
 * expected values can be written as literals. Where no literal is practical, a result is compared
 * with a second, plainer computation or with an algebraic property. Pseudo-random input comes from
 * fixed seeds, so a failure repeats on the next run. The log is shared between tests, so a test
 * that counts warnings takes the count first and compares the difference.
 */
#include "uQRCodeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/QrOracles.h"
#include "uLog.h"
#include "uQRBitArray.h"
#include "uQREncoder.h"
#include "uQRMask.h"
#include "uQRMatrix.h"
#include "uQRReedSolomon.h"
#include "uQRVersion.h"

namespace vy {
namespace {

// The byte count is rounded up, so a last partial byte shows with zeros in its low bits: the 9
// bits 101111111 give "BF80". Tests that care about the exact length therefore check GetSize as
// well.
std::string hexOf(const TBitArray& bits) {
  TByteArray bytes(static_cast<size_t>(bits.GetSizeInBytes()));
  bits.ToBytes(0, bytes, 0, bits.GetSizeInBytes());
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Takes two digits at a time; a single digit left at the end is dropped. std::stoi throws if a
// pair does not start with a hex digit, so a typing error in a literal stops the test.
TByteArray bytesOfHex(std::string_view hex) {
  TByteArray out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// A matrix from rows of '0' and '1'.
TByteMatrix matrixOf(const std::vector<std::string>& rows) {
  // The width comes from the first row, so there must be at least one row, and the others must
  // have the same length: a longer one would write past the width.
  TByteMatrix m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      m.SetInteger(static_cast<int>(x), static_cast<int>(y), rows[y][x] - '0');
  return m;
}

// Swaps rows and columns, so one table of row patterns also tests the column pass of a penalty
// rule.
TByteMatrix transposed(const TByteMatrix& m) {
  TByteMatrix t(m.GetHeight(), m.GetWidth());
  for (int y = 0; y < m.GetHeight(); ++y)
    for (int x = 0; x < m.GetWidth(); ++x) t.SetInteger(y, x, m.Raw(x, y));
  return t;
}

// Encodes at level L unless told otherwise, since 1 is the two-bit code of L. A text that is too
// long does not raise FEncoderError; it shows only as a null matrix, so callers must check
// GetMatrix before they use it.
TQRCode encode(std::string_view text, TQRCodeEncoding option, int levelBits = 1) {
  TEncoder encoder;
  TQRCode code;
  encoder.EncodeText(text, option, TErrorCorrectionLevel(levelBits), code);
  EXPECT_FALSE(encoder.FEncoderError);
  return code;
}

// The syndromes of a codeword sequence (data then error correction) at α^0 to α^(n-1).
bool syndromesAreZero(const TByteArray& data, const TByteArray& ec) {
  // Data followed by its error correction, read as a polynomial with the highest power first, is a
  // multiple of the generator, whose roots are α^0 to α^(n-1). Its value at each of these roots
  // must therefore be zero.
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TByteArray all = data;
  all.insert(all.end(), ec.begin(), ec.end());
  for (size_t i = 0; i < ec.size(); ++i) {
    int value = 0;
    // Horner's method: multiply what has been gathered by the point, then add the next codeword.
    // Addition in this field is XOR.
    for (uint8_t c : all) value = field.Multiply(value, field.Exp(static_cast<int>(i))) ^ c;
    if (value != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

TEST(QRBitArrayTest, AppendsMostSignificantFirstAndGrows) {
  // 101, then 11111, then 1 make 1011 1111 1, which is BF and 80 after padding.
  TBitArray bits;
  bits.AppendBits(0x5, 3);
  bits.AppendBits(0x1F, 5);
  bits.AppendBit(true);
  EXPECT_EQ(bits.GetSize(), 9);
  EXPECT_EQ(bits.GetSizeInBytes(), 2);
  EXPECT_EQ(hexOf(bits), "BF80");

  // 44 bits go in behind the 9 that are there, so the copy does not start on a byte boundary.
  TBitArray more;
  more.AppendBits(0xABCDEF12, 32);
  more.AppendBits(0x345, 12);  // past the first word
  bits.AppendBitArray(more);
  EXPECT_EQ(bits.GetSize(), 53);
  TByteArray bytes(6);
  // Reads 40 bits from bit 9, the start of the appended part. The last four bits of 0x345 are not
  // asked for, and the sixth byte keeps its 0 because only five are written.
  bits.ToBytes(9, bytes, 0, 5);
  EXPECT_EQ(bytes, (TByteArray{0xAB, 0xCD, 0xEF, 0x12, 0x34, 0}));

  TBitArray a, b, c;
  a.AppendBits(0xF0, 8);
  b.AppendBits(0xFF, 8);
  a.XorOperation(b);
  EXPECT_EQ(hexOf(a), "0F");
  c.AppendBits(0, 32);
  c.AppendBits(0, 8);  // two words: another size, no change
  a.XorOperation(c);
  EXPECT_EQ(hexOf(a), "0F");
}

// A refused append must leave the array as it was, neither cut to 32 bits nor partly written. Each
// refusal logs one line that ends with the bit count asked for, here 33 and then 64.
TEST(QRBitArrayTest, RefusesMoreThan32BitsAtATime) {
  TBitArray bits;
  bits.AppendBits(0xA, 4);
  const size_t warnings = log.list().size();
  bits.AppendBits(0xFFFFFFFF, 33);
  bits.AppendBits(0xFFFFFFFF, 64);
  EXPECT_EQ(bits.GetSize(), 4);
  EXPECT_EQ(hexOf(bits), "A0");
  ASSERT_EQ(log.list().size(), warnings + 2);
  EXPECT_EQ(log.list().back(), "WARN [TBitArray]more than 32 bits at a time, not appended:64");
  // The 32 bits start four bits into a byte: A followed by 80000001 is 36 bits, shown as
  // A800000010 with a padded last digit.
  bits.AppendBits(0x80000001, 32);  // a whole word is still taken
  EXPECT_EQ(bits.GetSize(), 36);
  EXPECT_EQ(hexOf(bits), "A800000010");
}

TEST(QRBitArrayTest, RefusesToGrowPastItsLimitWithOneLogLine) {
  TBitArray bits;
  // Fills the array exactly to the limit in whole words; the size check below holds only while
  // kMaxSize is a multiple of 32.
  for (int i = 0; i < TBitArray::kMaxSize / 32; ++i) bits.AppendBits(0xFFFFFFFF, 32);
  const size_t warnings = log.listed();
  bits.AppendBit(true);
  bits.AppendBits(0x3, 2);
  // Appending the array to itself is refused like the two appends before it. Three refusals in a
  // row leave one log line between them, so a long text cannot flood the log.
  bits.AppendBitArray(bits);
  EXPECT_EQ(bits.GetSize(), TBitArray::kMaxSize);
  ASSERT_EQ(log.listed(), warnings + 1);
  EXPECT_EQ(log.list().back(), "WARN [TBitArray]bit string too long, not appended:" +
                                   std::to_string(TBitArray::kMaxSize));
}

// One row gives the text and the option asked for, then the mode chosen and the option that
// SelectMode leaves behind. The two options differ only for qrAuto, when it settles on a byte
// encoding.
struct ModeCase {
  const char32_t* text;
  TQRCodeEncoding option;
  TMode mode;
  TQRCodeEncoding optionAfter;
  const char* segmentHex;  // the data bits of the filtered text
};

TEST(QREncoderTest, ModeChoiceFilterAndSegmentData) {
  // Alphanumeric pairs are packed as first × 45 + second in 11 bits and a single character in 6.
  // AB is 10 × 45 + 11 = 461, "-1" is 41 × 45 + 1 = 1846 and the lone 2 is 000010: together 28
  // bits, 39BCD82, padded to 39BCD820.
  const ModeCase cases[] = {
      {U"0123", qrAuto, qmNumeric, qrAuto, "030C"},            // 012 in 10 bits, 3 in 4 bits
      {U"AB-12", qrAuto, qmAlphanumeric, qrAuto, "39BCD820"},  // AB, -1, 2
      {U"abc", qrAuto, qmByte, qrISO88591, "616263"},
      {U"a\u00fc", qrAuto, qmByte, qrISO88591, "61FC"},
      {U"a\u20ac", qrAuto, qmByte, qrUTF8NoBOM, "61E282AC"},
      {U"", qrAuto, qmByte, qrUTF8NoBOM, ""},
      {U"A0B", qrAlphanumeric, qmAlphanumeric, qrAlphanumeric, "384580"},  // A0 in 11 bits, B in 6
      {U"ab:C", qrAlphanumeric, qmAlphanumeric, qrAlphanumeric, "F900"},   // lower case dropped
      {U"a1b2c", qrNumeric, qmNumeric, qrNumeric, "18"},
      {U"abc", qrNumeric, qmNumeric, qrNumeric, ""},
      {U"a\u00fc\u20ac", qrISO88591, qmByte, qrISO88591, "61FC"},  // above 255 dropped
      {U"\u00fc", qrUTF8NoBOM, qmByte, qrUTF8NoBOM, "C3BC"},
      {U"", qrUTF8BOM, qmByte, qrUTF8BOM, "EFBBBF"},
      {U"\u00fc", qrUTF8BOM, qmByte, qrUTF8BOM, "EFBBBFC3BC"},
      {U"\u65e5\\\uff5e", qrShiftJIS, qmByte, qrShiftJIS, "93FA5C8160"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.segmentHex);
    TEncoder encoder;
    const std::u32string text = c.text;
    // SelectMode takes the option by reference and may change it, so it gets a copy of the table's
    // value.
    TQRCodeEncoding option = c.option;
    // Must run before the filter and the segment, which both depend on the mode and on the option
    // as SelectMode left it. For byte text under qrAuto, that is ISO 8859-1 when every character
    // is at most 255, otherwise UTF-8 without a BOM; the empty text also gets UTF-8.
    TMode mode = encoder.SelectMode(text, option);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(option, c.optionAfter);
    TBitArray bits;
    encoder.AppendSegment(encoder.FilterText(text, mode, option), mode, bits, option);
    EXPECT_EQ(hexOf(bits), c.segmentHex);
    EXPECT_FALSE(encoder.FEncoderError);
  }
  // A character without a Shift JIS code fails the segment: no "?" stands for it.
  TEncoder encoder;
  TBitArray bits;
  // The "a" could be encoded, yet the size stays 0: a segment is appended whole or not at all.
  encoder.AppendByteSegment(U"a\u00e9", bits, qrShiftJIS);
  EXPECT_TRUE(encoder.FEncoderError);
  EXPECT_EQ(bits.GetSize(), 0);
}

TEST(QREncoderTest, AlphanumericSetAndCountFieldWidths) {
  // The position in this string is the character's value: digits 0 to 9, letters 10 to 35, then
  // the space at 36 up to the colon at 44. Reordering it would change the packed pairs.
  const std::u32string set = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
  for (size_t i = 0; i < set.size(); ++i) EXPECT_EQ(AlphanumericValue(set[i]), static_cast<int>(i));
  // Lower case is not folded to upper case; like any other character outside the set it yields -1.
  for (char32_t c : std::u32string(U"a#_,\u00c4")) EXPECT_EQ(AlphanumericValue(c), -1);

  // The width of the count field depends on the version, with steps between 9 and 10 and between
  // 26 and 27. The loop probes both sides of each step.
  const std::pair<int, std::array<int, 3>> widths[] = {{qmNumeric, {10, 12, 14}},
                                                       {qmAlphanumeric, {9, 11, 13}},
                                                       {qmByte, {8, 16, 16}},
                                                       {qmKanji, {8, 10, 12}}};
  for (auto [mode, w] : widths) {
    EXPECT_EQ(CharacterCountBits(TMode(mode), 9), w[0]);
    EXPECT_EQ(CharacterCountBits(TMode(mode), 10), w[1]);
    EXPECT_EQ(CharacterCountBits(TMode(mode), 26), w[1]);
    EXPECT_EQ(CharacterCountBits(TMode(mode), 27), w[2]);
  }

  TEncoder encoder;
  TBitArray bits;
  // Eight bits count up to 255. The call raises the error flag and appends nothing, rather than
  // writing a truncated count.
  encoder.AppendCharacterCount(256, 9, qmByte, bits);  // does not fit 8 bits
  EXPECT_TRUE(encoder.FEncoderError);
  EXPECT_EQ(bits.GetSize(), 0);
}

TEST(QREncoderTest, VersionIsTheSmallestThatHoldsTheData) {
  struct Case {
    std::string text;
    TQRCodeEncoding option;
    int version;  // 0: no symbol
  };
  // The limits follow from the data bits. Version 1 at level L has 19 × 8 = 152: 17 bytes need 4 +
  // 8 + 136 = 148, 18 need 156. In numeric mode 41 digits need 4 + 10 + 130 + 7 = 151, 42 need
  // 154. In alphanumeric mode 25 characters need 4 + 9 + 132 + 6 = 151, 26 need 156. A BOM costs
  // three bytes, hence 2950 instead of 2953.
  const Case cases[] = {
      {std::string(17, 'a'), qrUTF8NoBOM, 1},
      {std::string(18, 'a'), qrUTF8NoBOM, 2},
      {std::string(2953, 'a'), qrUTF8NoBOM, 40},
      {std::string(2954, 'a'), qrUTF8NoBOM, 0},
      {std::string(2950, 'a'), qrUTF8BOM, 40},
      {std::string(2951, 'a'), qrUTF8BOM, 0},
      {std::string(41, '7'), qrAuto, 1},
      {std::string(42, '7'), qrAuto, 2},
      {std::string(7089, '7'), qrAuto, 40},
      {std::string(7090, '7'), qrAuto, 0},
      {std::string(25, 'Q'), qrAuto, 1},
      {std::string(26, 'Q'), qrAuto, 2},
      {std::string(4296, 'Q'), qrAuto, 40},
      {std::string(4297, 'Q'), qrAuto, 0},
      {std::string(230, 'a'), qrUTF8NoBOM, 9},
      {std::string(231, 'a'), qrUTF8NoBOM, 10},  // 8 to 16 count bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " x " + c.text.substr(0, 1));
    TQRCode code = encode(c.text, c.option);
    // A text that fits no version is an ordinary outcome: encode has already checked that the
    // error flag stayed clear, and only the missing matrix tells the caller.
    if (c.version == 0) {
      EXPECT_EQ(code.GetMatrix(), nullptr);
      continue;
    }
    ASSERT_NE(code.GetMatrix(), nullptr);
    EXPECT_EQ(code.GetVersion(), c.version);
    EXPECT_EQ(code.GetMatrix()->GetWidth(), 17 + 4 * c.version);
  }
}

TEST(QREncoderTest, TerminatorAndPadCodewords) {
  // With 20 bits of data, the four terminator zeros end on a byte boundary and one pad codeword EC
  // follows. With 16, four more zeros fill the byte first. With 30, only two bits are left, so the
  // terminator is cut to two zeros.
  struct Case {
    int bits;
    const char* hex;
  };
  // Ones to mark the data, then terminator, fill bits and pad codewords up to 4 codewords.
  const Case cases[] = {{32, "FFFFFFFF"}, {30, "FFFFFFFC"}, {28, "FFFFFFF0"}, {20, "FFFFF0EC"},
                        {16, "FFFF00EC"}, {8, "FF00EC11"},  {0, "00EC11EC"}};
  for (const Case& c : cases) {
    TEncoder encoder;
    TBitArray bits;
    for (int i = 0; i < c.bits; ++i) bits.AppendBit(true);
    encoder.TerminateAndPad(4, bits);
    EXPECT_EQ(hexOf(bits), c.hex) << c.bits;
    EXPECT_EQ(bits.GetSize(), 32);
    EXPECT_FALSE(encoder.FEncoderError);
  }
  TEncoder encoder;
  TBitArray tooLong;
  // One bit more than four codewords hold. This must raise the error flag, since there is nothing
  // to pad and data cannot be cut.
  for (int i = 0; i < 33; ++i) tooLong.AppendBit(false);
  encoder.TerminateAndPad(4, tooLong);
  EXPECT_TRUE(encoder.FEncoderError);
}

TEST(QRVersionTest, TableRowsAndAlignmentCentres) {
  // Expected values at level L. Each group is a number of blocks and the data codewords in each of
  // them; version 10 has 2 × 68 + 2 × 69 = 274 data codewords, and with 4 × 18 for error
  // correction 346 in total.
  struct Row {
    int version, total, ecPerBlock;
    std::vector<std::pair<int, int>> groups;
    int data;
    TIntegerArray centres;
  };
  const Row rows[] = {
      {1, 26, 7, {{1, 19}}, 19, {}},
      {2, 44, 10, {{1, 34}}, 34, {6, 18}},
      {5, 134, 26, {{1, 108}}, 108, {6, 30}},
      {7, 196, 20, {{2, 78}}, 156, {6, 22, 38}},
      {10, 346, 18, {{2, 68}, {2, 69}}, 274, {6, 28, 50}},
      {40, 3706, 30, {{19, 118}, {6, 119}}, 2956, {6, 30, 58, 86, 114, 142, 170}},
  };
  const TErrorCorrectionLevel levelL = TErrorCorrectionLevel::L();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    std::optional<TVersion> v = TVersion::GetVersionForNumber(r.version);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetTotalCodewords(), r.total);
    const TECBlocks& blocks = v->GetECBlocksForLevel(levelL);
    EXPECT_EQ(blocks.GetECCodewordsPerBlock(), r.ecPerBlock);
    ASSERT_EQ(blocks.GetECBlocks().size(), r.groups.size());
    for (size_t i = 0; i < r.groups.size(); ++i) {
      EXPECT_EQ(blocks.GetECBlocks()[i].GetCount(), r.groups[i].first);
      EXPECT_EQ(blocks.GetECBlocks()[i].GetDataCodewords(), r.groups[i].second);
    }
    EXPECT_EQ(v->GetDataCodewords(levelL), r.data);
    EXPECT_EQ(v->GetAlignmentPatternCenters(), r.centres);
    EXPECT_EQ(v->GetDimensionForVersion(), 17 + 4 * r.version);
  }
  // A number outside 1 to 40 gives an empty optional, so callers must test it before they
  // dereference it.
  EXPECT_FALSE(TVersion::GetVersionForNumber(0));
  EXPECT_FALSE(TVersion::GetVersionForNumber(41));
  // Every level of every version fills exactly the symbol's codewords.
  for (int number = 1; number <= 40; ++number) {
    std::optional<TVersion> v = TVersion::GetVersionForNumber(number);
    // The two-bit codes of L, M, Q and H in this order; they do not rise with the strength of the
    // level.
    for (int bits : {1, 0, 3, 2}) {
      const TECBlocks& blocks = v->GetECBlocksForLevel(TErrorCorrectionLevel(bits));
      // Data and error correction of all blocks must add up to the version's total. For version 40
      // at L that is 19 × (118 + 30) + 6 × (119 + 30) = 3706. A wrong entry in one table row
      // breaks the sum.
      int sum = 0;
      for (const TECB& g : blocks.GetECBlocks())
        sum += g.GetCount() * (g.GetDataCodewords() + blocks.GetECCodewordsPerBlock());
      EXPECT_EQ(sum, v->GetTotalCodewords()) << number << " " << bits;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Error correction

TEST(QRErrorCorrectionTest, StandardExampleOfVersion1M) {
  // "01234567" at 1-M: the data codewords with their pad codewords, and its 10 error-correction
  // codewords.
  TEncoder encoder;
  TBitArray bits;
  // The order of these calls is the order of the bits in the symbol: mode, count, data, then
  // terminator and padding. Here 4 + 10 + 27 = 41 bits grow to 48 with the terminator and fill
  // bits, and ten pad codewords complete the 16.
  encoder.AppendModeIndicator(qmNumeric, bits);
  encoder.AppendCharacterCount(8, 1, qmNumeric, bits);
  encoder.AppendNumericSegment(U"01234567", bits);
  encoder.TerminateAndPad(16, bits);
  EXPECT_EQ(hexOf(bits), "10200C566180EC11EC11EC11EC11EC11");
  TByteArray ec = TEncoder::ComputeECBytes(bytesOfHex("10200C566180EC11EC11EC11EC11EC11"), 10);
  EXPECT_EQ(ec, bytesOfHex("A524D4C1ED36C7872C55"));
}

TEST(QRErrorCorrectionTest, CodewordsAreMultiplesOfTheGenerator) {
  // Every syndrome of data plus error correction is zero; a remainder of lower degree keeps
  // its leading zeros, so the codewords still line up.
  bool sawLeadingZero = false;
  // The linear congruential step wraps in 32 bits by design. The high bits are used because the
  // low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (int n = 0; n < 400; ++n) {
    TByteArray data(5 + n % 20);
    for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // Data lengths run from 5 to 24 and error-correction lengths from 7 to 30. They cycle with
    // different periods, so the pairings vary from round to round.
    const int ecCount = 7 + n % 24;
    TByteArray ec = TEncoder::ComputeECBytes(data, ecCount);
    ASSERT_EQ(ec.size(), static_cast<size_t>(ecCount));
    ASSERT_TRUE(syndromesAreZero(data, ec)) << n;
    // Remembers whether some remainder began with zero. Without such a case the loop would not
    // show that short remainders are filled up on the left, which the final check therefore
    // demands.
    sawLeadingZero |= ec[0] == 0;
  }
  EXPECT_TRUE(sawLeadingZero);
  // All-zero data leaves a zero remainder, which must still come back at the full length of seven.
  EXPECT_EQ(TEncoder::ComputeECBytes(TByteArray(19, 0), 7), TByteArray(7, 0));
}

TEST(QRErrorCorrectionTest, FieldAndPolynomials) {
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  // α^8 is the first power that leaves eight bits, so it shows the reduction: 0x100 becomes 0x1D.
  // The powers repeat after 255 steps, which brings Exp(255) back to 1.
  EXPECT_EQ(field.Exp(8), 0x1D);
  EXPECT_EQ(field.Exp(255), 1);
  for (int a = 1; a < 256; ++a) EXPECT_EQ(field.Multiply(a, field.Inverse(a)), 1) << a;
  // Zero has no inverse. The call returns 0 instead of failing, so a caller that could pass zero
  // has to test for it.
  EXPECT_EQ(field.Inverse(0), 0);

  // Coefficients are given from the highest power down, and leading zeros are stripped so that the
  // degree is right. GetCoefficient counts by power, so index 0 is the constant term 7.
  TGenericGFPoly p(&field, {0, 0, 3, 0, 7});
  EXPECT_EQ(p.GetCoefficients(), (TIntegerArray{3, 0, 7}));
  EXPECT_EQ(p.GetCoefficient(0), 7);
  EXPECT_TRUE(TGenericGFPoly(&field, {0, 0}).IsZero());
  // Quotient × divisor + remainder gives back the dividend.
  TGenericGFPoly dividend(&field, {17, 200, 3, 99, 0, 45, 1});
  // The leading coefficient is 5 rather than 1, so the division has to scale each step by its
  // inverse; a generator polynomial, which leads with 1, would not test that.
  TGenericGFPoly divisor(&field, {5, 0, 77});
  auto [quotient, remainder] = dividend.Divide(divisor);
  EXPECT_LT(remainder.GetDegree(), divisor.GetDegree());
  // In this field adding and subtracting are the same XOR, so one method serves to put the
  // remainder back.
  EXPECT_EQ(quotient.Multiply(divisor).AddOrSubtract(remainder).GetCoefficients(),
            dividend.GetCoefficients());
  // The generator of degree 2 is (x - α^0)(x - α^1).
  TReedSolomonEncoder encoder(field);
  // (x + 1)(x + 2) has the middle coefficient 1 XOR 2 = 3 and the constant 1 × 2 = 2, which gives
  // 1, 3, 2.
  EXPECT_EQ(encoder.BuildGenerator(2).GetCoefficients(), (TIntegerArray{1, 3, 2}));
}

TEST(QRErrorCorrectionTest, BlocksAreInterleaved) {
  TEncoder encoder;
  int data = 0, ec = 0;
  // The arguments are total codewords, data codewords, number of blocks and a block index that
  // counts from 0. 274 = 4 × 68 + 2, so the first two blocks hold 68 and the last two 69; each
  // gets (346 - 274) / 4 = 18 for error correction. Index 4 is out of range and raises the flag.
  encoder.BlockSizes(346, 274, 4, 1, data, ec);
  EXPECT_EQ(std::make_pair(data, ec), std::make_pair(68, 18));
  encoder.BlockSizes(346, 274, 4, 2, data, ec);
  EXPECT_EQ(std::make_pair(data, ec), std::make_pair(69, 18));
  EXPECT_FALSE(encoder.FEncoderError);
  encoder.BlockSizes(346, 274, 4, 4, data, ec);
  EXPECT_TRUE(encoder.FEncoderError);

  // Version 10 at level L: blocks of 68, 68, 69 and 69 data codewords, 18 EC codewords each.
  TBitArray bits;
  for (int i = 0; i < 274; ++i) bits.AppendBits(static_cast<uint32_t>(i * 7 % 256), 8);
  // A fresh encoder, because the refused index above has left the error flag of the first one set
  // and this part requires a clear flag.
  TEncoder interleaver;
  TBitArray result;
  interleaver.InterleaveBlocks(bits, 346, 274, 4, result);
  ASSERT_FALSE(interleaver.FEncoderError);
  ASSERT_EQ(result.GetSizeInBytes(), 346);
  TByteArray in(274), out(346);
  bits.ToBytes(0, in, 0, 274);
  result.ToBytes(0, out, 0, 346);
  // Where each block starts in the data before interleaving; the last starts at 136 + 69 = 205
  // because the third block is a long one.
  const int start[4] = {0, 68, 136, 205};
  const int length[4] = {68, 68, 69, 69};
  for (int i = 0; i < 68; ++i)
    for (int b = 0; b < 4; ++b)
      ASSERT_EQ(out[static_cast<size_t>(4 * i + b)], in[static_cast<size_t>(start[b] + i)]);
  // After 68 rounds of four, 272 codewords are out and the short blocks are used up. Only the two
  // long blocks still have one codeword each, and these follow at 272 and 273 without gaps.
  EXPECT_EQ(out[272], in[136 + 68]);
  EXPECT_EQ(out[273], in[205 + 68]);
  for (int b = 0; b < 4; ++b) {
    TByteArray block(in.begin() + start[b], in.begin() + start[b] + length[b]);
    // Error correction is computed for each block on its own and interleaved in the same way
    // behind the data: codeword j of block b lies at 274 + 4j + b, the last at 345.
    TByteArray blockEc = TEncoder::ComputeECBytes(block, 18);
    for (int j = 0; j < 18; ++j)
      EXPECT_EQ(out[static_cast<size_t>(274 + 4 * j + b)], blockEc[static_cast<size_t>(j)]);
  }

  // Version 1: the error correction follows the data directly.
  TBitArray small, smallResult;
  for (int i = 0; i < 19; ++i) small.AppendBits(static_cast<uint32_t>(i), 8);
  TEncoder v1;
  v1.InterleaveBlocks(small, 26, 19, 1, smallResult);
  TByteArray smallIn(19), smallOut(26);
  small.ToBytes(0, smallIn, 0, 19);
  smallResult.ToBytes(0, smallOut, 0, 26);
  EXPECT_EQ(TByteArray(smallOut.begin(), smallOut.begin() + 19), smallIn);
  EXPECT_EQ(TByteArray(smallOut.begin() + 19, smallOut.end()),
            TEncoder::ComputeECBytes(smallIn, 7));

  TEncoder wrongSize;
  TBitArray wrongResult;
  // The bit string holds 19 codewords while the call announces 34. The mismatch must be refused
  // before anything is written to the result.
  wrongSize.InterleaveBlocks(small, 44, 34, 1, wrongResult);
  EXPECT_TRUE(wrongSize.FEncoderError);
  EXPECT_EQ(wrongResult.GetSize(), 0);
}

// ---------------------------------------------------------------------------------------------
// Matrix

std::string formatBits(const TByteMatrix& m, bool secondCopy) {
  // Column and row of format bits 0 to 14 around the top-left finder. The steps from 5 to 7 pass
  // over row 6 and column 6, which belong to the timing patterns.
  static const int first[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                   {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  const int w = m.GetWidth();
  std::string bits(15, '?');
  for (int i = 0; i < 15; ++i) {
    // The second copy is split. Bits 0 to 7 run leftwards along row 8 from the right edge, and
    // bits 8 to 14 run down column 8 to the bottom. At width 21 these are (20, 8) to (13, 8) and
    // (8, 14) to (8, 20), so the module at (8, 13) is left out.
    int x = secondCopy ? (i < 8 ? w - 1 - i : 8) : first[i][0];
    int y = secondCopy ? (i < 8 ? 8 : w - 15 + i) : first[i][1];
    // Bit 0 goes to the end of the string, so that the result reads with the most significant bit
    // first, like the table.
    bits[static_cast<size_t>(14 - i)] = static_cast<char>('0' + m.Get(x, y));
  }
  return bits;
}

TEST(QRMatrixTest, FormatInformationOfEveryLevelAndMask) {
  // Levels in the order of their two-bit codes L 01, M 00, Q 11, H 10.
  const std::pair<int, std::array<const char*, 8>> table[] = {
      {1,
       {"111011111000100", "111001011110011", "111110110101010", "111100010011101",
        "110011000101111", "110001100011000", "110110001000001", "110100101110110"}},
      {0,
       {"101010000010010", "101000100100101", "101111001111100", "101101101001011",
        "100010111111001", "100000011001110", "100111110010111", "100101010100000"}},
      {3,
       {"011010101011111", "011000001101000", "011111100110001", "011101000000110",
        "010010010110100", "010000110000011", "010111011011010", "010101111101101"}},
      {2,
       {"001011010001001", "001001110111110", "001110011100111", "001100111010000",
        "000011101100010", "000001001010101", "000110100001100", "000100000111011"}},
  };
  for (const auto& [level, masks] : table) {
    for (int mask = 0; mask < 8; ++mask) {
      TByteMatrix m(21, 21);
      TMatrixUtil util;
      // The format information depends on level and mask alone, so an empty bit string will do.
      // Too few data bits are not an error for BuildMatrix.
      util.BuildMatrix(TBitArray(), TErrorCorrectionLevel(level), 1, mask, m);
      EXPECT_EQ(formatBits(m, false), masks[static_cast<size_t>(mask)]) << level << " " << mask;
      EXPECT_EQ(formatBits(m, true), masks[static_cast<size_t>(mask)]) << level << " " << mask;
      EXPECT_FALSE(util.FMatrixUtilError);
    }
  }
}

TEST(QRMatrixTest, Version7PatternsAndVersionInformation) {
  TByteMatrix m(45, 45);
  TMatrixUtil util;
  // Mask -1 leaves the data unmasked. Version 7 is the smallest that carries version information.
  util.BuildMatrix(TBitArray(), TErrorCorrectionLevel::L(), 7, -1, m);
  std::string lower, upper;
  // The 18 bits fill a block of six by three: bit b lies at (b / 3, 34 + b % 3) at the lower left,
  // and with x and y exchanged at the upper right. Read from bit 17 down, the first six, 000111,
  // are the version number 7.
  for (int bit = 17; bit >= 0; --bit) {
    lower += static_cast<char>('0' + m.Get(bit / 3, 45 - 11 + bit % 3));
    upper += static_cast<char>('0' + m.Get(45 - 11 + bit % 3, bit / 3));
  }
  EXPECT_EQ(lower, "000111110010010100");
  EXPECT_EQ(upper, "000111110010010100");

  auto isAlignmentPattern = [&](int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        // The larger of the two distances numbers the square rings around the centre: 0 is the
        // dark centre, 1 the light ring and 2 the dark border.
        int ring = std::max(std::abs(dx), std::abs(dy));
        if (m.Get(cx + dx, cy + dy) != (ring == 1 ? 0 : 1)) return false;
      }
    return true;
  };
  // The centres 6, 22 and 38 combine to nine places. Three of them fall on finder patterns and are
  // left out, which leaves these six; (22, 6) and (6, 22) lie across the timing patterns.
  for (auto [x, y] : {std::pair{22, 6}, {6, 22}, {22, 22}, {38, 22}, {22, 38}, {38, 38}})
    EXPECT_TRUE(isAlignmentPattern(x, y)) << x << "," << y;
  // On the finder patterns none is drawn: their centre keeps the finder's dark 3 × 3 core.
  for (auto [x, y] : {std::pair{3, 3}, {41, 3}, {3, 41}}) EXPECT_EQ(m.Get(x - 2, y - 2), 0);
  EXPECT_FALSE(util.FMatrixUtilError);
}

TEST(QRMatrixTest, Version1LayoutAndUnusedDataModules) {
  TByteMatrix plain(21, 21), masked(21, 21);
  TMatrixUtil util;
  util.BuildMatrix(TBitArray(), TErrorCorrectionLevel::L(), 1, -1, plain);
  util.BuildMatrix(TBitArray(), TErrorCorrectionLevel::L(), 1, 0, masked);
  EXPECT_EQ(plain.Get(8, 13), 1);  // the dark module
  EXPECT_EQ(plain.Get(9, 13), 0);  // a data module: no version information at version 1
  // Data modules without data bits are 0 before the mask, which then inverts where it holds.
  EXPECT_EQ(plain.Get(20, 20), 0);
  // Mask 0 inverts where x + y is even: 20 + 20 is, so the module turns dark, while 20 + 19 is odd
  // and stays light.
  EXPECT_EQ(masked.Get(20, 20), 1);
  EXPECT_EQ(masked.Get(20, 19), 0);
  EXPECT_EQ(plain.Hash().size(), 21u);
  // Neither the function patterns nor the placement may leave a module at -1, even when there are
  // no data bits at all.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_NE(plain.Get(x, y), -1);

  // Too many data bits for the modules.
  TBitArray tooMany;
  // Version 1 has room for 26 codewords, 208 bits; this is one bit more.
  for (int i = 0; i < 26 * 8 + 1; ++i) tooMany.AppendBit(false);
  util.BuildMatrix(tooMany, TErrorCorrectionLevel::L(), 1, 0, plain);
  EXPECT_TRUE(util.FMatrixUtilError);
  // Mask numbers outside 0 to 7 are answered with a value instead of an exception; at (1, 1) it is
  // true.
  EXPECT_TRUE(TMaskUtil::GetDataMaskBit(8, 1, 1));
  EXPECT_TRUE(TMaskUtil::GetDataMaskBit(-1, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// Mask penalty

TEST(QRMaskPenaltyTest, Rule1RunsWithinRowsAndColumns) {
  struct Case {
    std::vector<std::string> rows;
    int penalty;
  };
  // A run of five costs 3 and each further module 1, so ten alike cost 3 + 5 = 8. In the 5 × 5
  // square five rows and five columns count, 10 × 3 = 30.
  const Case cases[] = {
      {{"0000"}, 0},
      {{"00000"}, 3},
      {{"000000"}, 4},
      {{"0000011111"}, 6},
      {{"1111111111"}, 8},
      {{"0101010101"}, 0},
      {{"00111", "11000"}, 0},  // a run does not go on into the next row
      {{"00000", "00000", "00000", "00000", "00000"}, 30},
  };
  for (const Case& c : cases) {
    TByteMatrix m = matrixOf(c.rows);
    EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule1(m), c.penalty) << c.rows[0];
    EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule1(transposed(m)), c.penalty) << c.rows[0];
  }
}

TEST(QRMaskPenaltyTest, Rule2Squares) {
  // Squares of 2 × 2 may overlap: a 3 × 3 area holds four of them, 4 × 3 = 12. Light squares count
  // like dark ones.
  EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule2(matrixOf({"111", "111", "111"})), 12);
  EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule2(matrixOf({"0110", "0110"})), 3);
  EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule2(matrixOf({"0101", "1010", "0101"})), 0);
  EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule2(matrixOf({"00", "01"})), 0);
}

TEST(QRMaskPenaltyTest, Rule3FinderLikePatternsNeedLightModulesInside) {
  struct Case {
    const char* row;
    int penalty;
  };
  // The pattern 1011101 costs 40 when four light modules precede or follow it inside the symbol.
  // In the last row, the four light modules in the middle serve both patterns, which gives 2 × 40.
  const Case cases[] = {
      {"00001011101", 40},             // light before
      {"10111010000", 40},             // light after
      {"000010111010000", 40},         // both sides count once
      {"1011101", 0},                  // the area outside the symbol is not light
      {"0010111010", 0},               // too few light modules inside on either side
      {"00001011100", 0},              // no pattern
      {"00011011101", 0},              // a dark module among the four before
      {"0000101110100001011101", 80},  // two patterns
  };
  for (const Case& c : cases) {
    TByteMatrix row = matrixOf({c.row});
    EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule3(row), c.penalty) << c.row;
    EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule3(transposed(row)), c.penalty) << c.row;
  }
}

TEST(QRMaskPenaltyTest, Rule4DarkProportion) {
  struct Case {
    int dark;  // of 100 modules
    int penalty;
  };
  // Each full 5 % away from one half costs 10. 58 % is one step away and costs 10, 54 % is none,
  // and an entirely dark or light symbol is ten steps away and costs 100.
  const Case cases[] = {{50, 0},  {54, 0},  {55, 10},   {58, 10}, {46, 0},
                        {45, 10}, {44, 10}, {100, 100}, {0, 100}};
  for (const Case& c : cases) {
    TByteMatrix m(10, 10);
    // Sets dark modules only, so the proportion relies on a new matrix starting out light.
    for (int i = 0; i < c.dark; ++i) m.SetInteger(i % 10, i / 10, 1);
    EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule4(m), c.penalty) << c.dark;
  }
  // Not a whole percentage: 45.5 % dark is within 5 % of half.
  TByteMatrix m(20, 10);
  // 91 of 200 is 45.5 %. Cutting that to 45 % before measuring the distance would wrongly charge
  // 10.
  for (int i = 0; i < 91; ++i) m.SetInteger(i % 20, i / 20, 1);
  EXPECT_EQ(TEncoder::ApplyMaskPenaltyRule4(m), 0);
}

TEST(QRMaskPenaltyTest, TotalOfAllFourRules) {
  // Rule 1: the dark row, a run of 11: 9. Rule 2: two dark squares: 6. Rule 3: the pattern in
  // the first row with light modules before it: 40. Rule 4: 16 of 22 dark, 72 %: 40.
  EXPECT_EQ(TEncoder::MaskPenalty(matrixOf({"00001011101", "11111111111"})), 95);
}

TEST(QRMaskPenaltyTest, ChosenMaskHasTheLowestPenaltyTheLowestNumberOnATie) {
  int ties = 0;
  for (int n = 0; n < 300; ++n) {
    // Final codewords for version 1 made of arbitrary bytes: every mask gets a real symbol.
    TBitArray bits;
    uint32_t seed = static_cast<uint32_t>(n) * 2654435761u;
    for (int i = 0; i < 26; ++i) bits.AppendBits((seed = seed * 1103515245 + 12345) >> 24, 8);
    int penalties[8];
    for (int mask = 0; mask < 8; ++mask) {
      TByteMatrix m(21, 21);
      TMatrixUtil().BuildMatrix(bits, TErrorCorrectionLevel::L(), 1, mask, m);
      penalties[mask] = TEncoder::MaskPenalty(m);
    }
    // std::min_element returns the first of several equal minima, so on a tie the expected mask is
    // the one with the lowest number.
    const int* best = std::min_element(penalties, penalties + 8);
    ties += std::count(penalties, penalties + 8, *best) > 1;
    TByteMatrix scratch(21, 21);
    EXPECT_EQ(TEncoder().SelectMaskPattern(bits, TErrorCorrectionLevel::L(), 1, scratch),
              best - penalties);
  }
  // At least one of the 300 symbols must have had a tie, otherwise the tie rule has not been
  // tested.
  EXPECT_GT(ties, 0);
}

// The four rules counted module by module, as the standard states them.
int plainPenalty(const TByteMatrix& m) {
  const int w = m.GetWidth(), h = m.GetHeight();
  // Reads module i of a line, whether the line is a row or a column, so the two line rules need to
  // be written only once.
  auto at = [&](bool byRow, int line, int i) { return byRow ? m.Raw(i, line) : m.Raw(line, i); };
  int penalty = 0;
  for (bool byRow : {true, false}) {
    const int lines = byRow ? h : w, length = byRow ? w : h;
    for (int line = 0; line < lines; ++line) {
      for (int i = 0, run = 0; i < length; ++i) {
        run = i > 0 && at(byRow, line, i) == at(byRow, line, i - 1) ? run + 1 : 1;
        // Charged as the run grows: 3 at its fifth module and 1 at each one after, so a run of
        // seven costs 3 + 1 + 1 = 5.
        penalty += run == 5 ? 3 : run > 5 ? 1 : 0;
      }
      static const int finder[] = {1, 0, 1, 1, 1, 0, 1};
      for (int x = 0; x + 7 <= length; ++x) {
        bool match = true;
        for (int k = 0; k < 7; ++k) match = match && at(byRow, line, x + k) == finder[k];
        auto light = [&](int from) {
          // Four modules that reach beyond the symbol do not count as light, so a pattern at the
          // edge needs its light area on the inner side.
          if (from < 0 || from + 4 > length) return false;
          for (int k = 0; k < 4; ++k)
            if (at(byRow, line, from + k) != 0) return false;
          return true;
        };
        // Light areas on both sides still cost 40 only once.
        if (match && (light(x - 4) || light(x + 7))) penalty += 40;
      }
    }
  }
  long dark = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      dark += m.Raw(x, y) == 1;
      // Each square is counted from its top-left module. The bounds are tested first, so the last
      // row and column are not read past.
      if (x + 1 < w && y + 1 < h && m.Raw(x, y) == m.Raw(x + 1, y) &&
          m.Raw(x, y) == m.Raw(x, y + 1) && m.Raw(x, y) == m.Raw(x + 1, y + 1))
        penalty += 3;
    }
  }
  const long cells = long(w) * h;
  // Integer form of the number of full 5 % steps from one half, without rounding to a percentage
  // first. 55 dark of 100 give |110 - 100| × 10 / 100 = 1 step, thus 10; 91 of 200 give 180 / 200
  // = 0. The matrix must not be empty, because the cell count is the divisor.
  return penalty + int(std::labs(dark * 2 - cells) * 10 / cells) * 10;
}

// On every size the scoring meets (one, two and three machine words a line, and longer lines
// than any symbol has), with runs and finder-like patterns common enough to matter.
TEST(QRMaskPenaltyTest, SameAsCountingModuleByModule) {
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
  // One scratch object serves all sizes, so anything left in it from an earlier matrix would show
  // as a wrong penalty. The call without scratch is checked next to it.
  TPenaltyScratch scratch;
  for (int size : {1, 2, 11, 21, 63, 64, 65, 127, 128, 129, 177, 192, 193, 200}) {
    for (int round = 0; round < 4; ++round) {
      // Odd rounds add one row, so the matrix is not square and exchanging width and height would
      // be noticed.
      TByteMatrix m(size, size + round % 2);
      int value = 0;
      for (int y = 0; y < m.GetHeight(); ++y)
        for (int x = 0; x < m.GetWidth(); ++x) {
          // The value carries on over the end of a row, so runs also start at the first module of
          // the next line.
          if (next() % 3 == 0) value ^= 1;  // runs of about three
          m.SetInteger(x, y, value);
        }
      EXPECT_EQ(TMaskUtil::MaskPenalty(m, scratch), plainPenalty(m)) << size << " " << round;
      EXPECT_EQ(TMaskUtil::MaskPenalty(m), plainPenalty(m)) << size << " " << round;
    }
  }
}

// The data placed once and masked eight times is the matrix built for each mask.
TEST(QRMaskPenaltyTest, MaskedFromOnePlacementIsTheBuiltMatrix) {
  for (int version : {1, 7, 14, 40}) {
    const int dimension = 17 + 4 * version;
    const int bytes = TVersion::GetVersionForNumber(version)->GetTotalCodewords();
    TBitArray bits;
    uint32_t seed = static_cast<uint32_t>(version);
    for (int i = 0; i < bytes; ++i) bits.AppendBits((seed = seed * 1103515245 + 12345) >> 24, 8);
    const TErrorCorrectionLevel levelM(0);
    TMatrixUtil once;
    // Placing comes first and is done once; the eight BuildMasked calls draw on it. Since they
    // follow one another on the same object, a call that altered the stored placement would spoil
    // the masks after it.
    once.PlaceUnmasked(bits, levelM, version, dimension);
    for (int mask = 0; mask < 8; ++mask) {
      TByteMatrix built(dimension, dimension), masked(dimension, dimension);
      TMatrixUtil().BuildMatrix(bits, levelM, version, mask, built);
      once.BuildMasked(mask, masked);
      EXPECT_EQ(masked.GetArray(), built.GetArray()) << version << " " << mask;
    }
    EXPECT_FALSE(once.FMatrixUtilError);
  }
}

// ---------------------------------------------------------------------------------------------
// Front class

TEST(QRCodeGeneratorTest, NothingBeforeTheFirstChange) {
  // Creating the generator encodes nothing. Until a setter has run there are no rows, not even
  // those of the quiet zone, and IsBlack answers false for any position, negative ones included.
  TQRCodeGenerator generator;
  EXPECT_EQ(generator.Rows(), 0);
  EXPECT_EQ(generator.Columns(), 0);
  EXPECT_EQ(generator.Encoding(), qrAuto);
  EXPECT_EQ(generator.QuietZone(), 4);
  for (int r = -1; r < 30; ++r)
    for (int c = -1; c < 30; ++c) ASSERT_FALSE(generator.IsBlack(r, c));
}

TEST(QRCodeGeneratorTest, SettersEncodeAndQuietZone) {
  TQRCodeGenerator generator;
  generator.SetEncoding(qrUTF8NoBOM);  // the empty text at once
  // A version 1 symbol of 21 modules with a quiet zone of 4 on either side: 21 + 2 × 4 = 29.
  EXPECT_EQ(generator.Rows(), 29);
  EXPECT_EQ(generator.Columns(), 29);
  for (int i = 0; i < 29; ++i) {
    // Row 3 is the last quiet row at the top, and column 25 = 4 + 21 the first quiet column at the
    // right.
    EXPECT_FALSE(generator.IsBlack(3, i));
    EXPECT_FALSE(generator.IsBlack(i, 25));
  }
  EXPECT_TRUE(generator.IsBlack(4, 4));  // the top-left finder pattern

  // Values out of range are ignored, not clamped: after 101 and -1 the zone is still 4.
  generator.SetQuietZone(101);
  generator.SetQuietZone(-1);
  EXPECT_EQ(generator.QuietZone(), 4);
  generator.SetQuietZone(0);
  EXPECT_EQ(generator.Rows(), 21);
  EXPECT_TRUE(generator.IsBlack(0, 0));

  // Rows and columns are not swapped: compare with the encoder's matrix, column x and row y.
  generator.SetData("Row and column");
  // The helper encodes at level L, so the comparison also ties the generator to that level.
  TQRCode code = encode("Row and column", qrUTF8NoBOM);
  const TByteMatrix& m = *code.GetMatrix();
  ASSERT_EQ(generator.Rows(), m.GetHeight());
  for (int y = 0; y < m.GetHeight(); ++y)
    for (int x = 0; x < m.GetWidth(); ++x)
      ASSERT_EQ(generator.IsBlack(y, x), m.Get(x, y) == 1) << x << "," << y;
  EXPECT_EQ(generator.Elements().size(), 21u);

  generator.SetQuietZone(2);
  // The failed text must clear the symbol of the text before it. What is left is the quiet zone
  // alone, 2 + 2 = 4 rows and columns, all light.
  generator.SetData(std::string(2954, 'a'));  // fits no version
  EXPECT_EQ(generator.Rows(), 4);
  EXPECT_EQ(generator.Columns(), 4);
  EXPECT_TRUE(generator.Elements().empty());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(generator.IsBlack(r, c));
}

TEST(QRShiftJisTest, KanjiSegmentsForDoubleByteCharacters) {
  // The standard's Kanji example: 0x935F and 0xE4AA become 0x0D9F and 0x1AAA, 13 bits each.
  TEncoder encoder;
  TBitArray bits;
  encoder.AppendModeIndicator(qmKanji, bits);
  encoder.AppendCharacterCount(2, 1, qmKanji, bits);
  // Each code is moved down by 0x8140 or 0xC140, then its high byte times 0xC0 plus its low byte
  // is kept. 0x935F - 0x8140 = 0x121F, and 0x12 × 0xC0 + 0x1F = 0x0D9F. With mode and count, the
  // two characters take 4 + 8 + 26 = 38 bits, padded to six codewords before EC and 11 follow.
  encoder.AppendKanjiSegment(u"\x935F\xE4AA", bits);
  encoder.TerminateAndPad(19, bits);
  EXPECT_EQ(hexOf(bits), "8026CFEAA800EC11EC11EC11EC11EC11EC11EC");
  EXPECT_FALSE(encoder.FEncoderError);

  // A text of several segments reports qmByte as its mode; qmKanji stands only for the text that
  // is kanji throughout.
  const struct {
    std::string text;
    TMode mode;
    std::string data;  // the first data codewords of the symbol
  } cases[] = {
      {"\u70b9\u8317", qmKanji, "8026CFEAA800EC11"},
      // Single bytes around a kanji: three segments, byte, Kanji, byte.
      {"A\u70b9B", qmByte, "401418016CFA00A100EC"},
  };
  for (const auto& c : cases) {
    TQRCode code = encode(c.text, qrShiftJIS);
    ASSERT_NE(code.GetMatrix(), nullptr) << c.text;
    EXPECT_EQ(code.GetMode(), c.mode) << c.text;
    // Version 1 has a single block at this level, so the codewords read from the symbol are in
    // data order and can be compared directly. In a version with several blocks they would be
    // interleaved.
    const std::vector<uint8_t> codewords =
        test::readCodewords(test::modulesOf(*code.GetMatrix()), code.GetMaskPattern());
    TBitArray read;
    for (size_t i = 0; i < c.data.size() / 2; ++i) read.AppendBits(codewords[i], 8);
    EXPECT_EQ(hexOf(read), c.data) << c.text;
  }

  // Without a double-byte character the symbol is the one byte segment it always was.
  TQRCode ascii = encode("No.42 C:\\~", qrShiftJIS), utf8 = encode("No.42 C:\\~", qrUTF8NoBOM);
  // These characters have the same single bytes in both encodings, so equal modules show that no
  // Kanji segment and no change of mode crept in.
  ASSERT_NE(ascii.GetMatrix(), nullptr);
  EXPECT_EQ(test::modulesOf(*ascii.GetMatrix()), test::modulesOf(*utf8.GetMatrix()));
}

TEST(QRShiftJisTest, DataOutsideShiftJisIsNotEncoded) {
  // Windows' extensions of code page 932, characters it lacks and characters it would replace.
  for (const char* text : {"\u682a\u5f0f\u4f1a\u793e\u9ad9\u6a4b", "\U00029E3D\u306e\u5e72\u7269",
                           "\u2460", "\u3231", "\uE000", "\u00a5100", "\u20ac", "a\xff"}) {
    // The encoder is called directly because the helper expects the error flag to stay clear. What
    // matters here is the outcome: no matrix from the encoder and an empty one from the front
    // class, rather than a symbol with replaced characters.
    TEncoder encoder;
    TQRCode code;
    encoder.EncodeText(text, qrShiftJIS, TErrorCorrectionLevel::L(), code);
    EXPECT_EQ(code.GetMatrix(), nullptr) << text;
    EXPECT_TRUE(TQRCodeGenerator::GenerateModuleMatrix(text, qrShiftJIS).empty()) << text;
  }
}

TEST(QRCodeGeneratorTest, ResultRecordAndBrokenInput) {
  TQRCode code = encode("abc", qrAuto);
  EXPECT_EQ(code.GetMode(), qmByte);
  EXPECT_EQ(code.GetVersion(), 1);
  EXPECT_TRUE(TQRCode::IsValidMaskPattern(code.GetMaskPattern()));
  EXPECT_EQ(code.GetECLevel()->Bits(), 1);
  EXPECT_FALSE(code.IsValid());  // the byte counts are not filled in by the encode
  // Supplies version, total, data, block and error-correction counts and the width. They have to
  // agree with each other: 19 + 7 = 26 and 17 + 4 × 1 = 21.
  code.SetAll(1, 26, 19, 1, 7, 21);
  EXPECT_TRUE(code.IsValid());
  EXPECT_EQ(code.At(8, 13), 1);
  EXPECT_FALSE(code.FQRCodeError);

  // A broken UTF-8 sequence is read as U+FFFD rather than passed on as a stray byte.
  TQRCode broken = encode("a\xff", qrUTF8NoBOM);
  TQRCode replaced = encode("a\xef\xbf\xbd", qrUTF8NoBOM);
  ASSERT_NE(broken.GetMatrix(), nullptr);
  // Equal arrays mean that the data and the chosen mask are the same, so the stray byte was
  // replaced before the encoder measured or packed anything.
  EXPECT_EQ(broken.GetMatrix()->GetArray(), replaced.GetMatrix()->GetArray());
}

}  // namespace
}  // namespace vy
