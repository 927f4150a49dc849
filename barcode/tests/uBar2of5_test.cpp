/*
 * Checks the 2 of 5 encoders on two levels: the symbol text with its check digit, and the element
 * pattern. In a pattern odd digits are bars and even ones spaces, with 0 and 1 narrow and 2 and 3
 * wide. Some patterns are spelled out here, others are compared with zint.
 */
#include "uBar2of5.h"

#include <gtest/gtest.h>

#include "support/Oracles.h"

namespace vy {
namespace {

// Takes the encoder as a function pointer so that one table can drive them all; the two 'A' fields
// stay fixed.
RBarEncoding encode(RBarEncoding (*encoder)(const RBarInput&), const std::string& code, bool cd) {
  return encoder(RBarInput{code, 'A', 'A', cd});
}

TEST(Bar2of5Test, SymbolsAndCheckDigits) {
  struct Case {
    RBarEncoding (*encoder)(const RBarInput&);
    const char* code;
    bool cd;
    const char* symbol;
  };
  // The check digit weighs the digits 3, 1, 3 ... from the right: for 1234 that is 12 + 3 + 6 + 1
  // = 22, so 8. ITF needs an even count and puts a zero in front, giving 012348. EncodeIATA adds
  // the digit even when the flag is off.
  for (const Case& c : {Case{EncodeITF, "1234", false, "1234"},
                        {EncodeITF, "1234", true, "012348"},
                        {EncodeITF, "123", false, "0123"},
                        {EncodeITF, "123", true, "1236"},
                        {EncodeCTF, "1234", true, "12348"},
                        {EncodeCTF, "1234", false, "1234"},
                        {EncodeIATA, "1234", false, "12348"},
                        {EncodeIATA, "1234", true, "12348"},
                        {EncodeMATRIX, "1234", true, "12348"},
                        {EncodeNEC, "0", true, "00"}}) {
    EXPECT_EQ(encode(c.encoder, c.code, c.cd).symbol, c.symbol) << c.code;
  }
}

TEST(Bar2of5Test, RefusesAnythingButDigits) {
  for (auto encoder : {EncodeITF, EncodeCTF, EncodeIATA, EncodeMATRIX, EncodeNEC}) {
    // The last entry holds full-width digits, which are several bytes each in UTF-8 and must not
    // pass as digits.
    for (const char* code : {"", "12A4", "12 4", "-1", "１２"}) {
      RBarEncoding r = encode(encoder, code, true);
      EXPECT_TRUE(r.pattern.empty()) << code;
      EXPECT_TRUE(r.symbol.empty()) << code;
    }
  }
}

TEST(Bar2of5Test, ItfInterleavesPairs) {
  // 1 = wnnnw as bars, 2 = nwnnw as spaces.
  EXPECT_EQ(encode(EncodeITF, "12", false).pattern,
            "1010"
            "3012101032"
            "301");
}

TEST(Bar2of5Test, NecFollowsItsOwnTable) {
  // Each entry has two wide elements and ends in the narrow space that parts it from the next
  // digit.
  const char* table[10] = {"321010", "101230", "103030", "103210", "121030",
                           "121210", "123010", "301030", "301210", "303010"};
  std::string all = "3030";
  for (const char* d : table) all += d;
  all += "123";
  EXPECT_EQ(encode(EncodeNEC, "0123456789", false).pattern, all);
}

// Industrial, IATA and matrix 2 of 5 give zint's narrow/wide sequence.
TEST(Bar2of5Test, MatchZint) {
  struct Case {
    RBarEncoding (*encoder)(const RBarInput&);
    const char* zintType;
    bool cd;
  };
  // EncodeIATA is listed just with the check digit, since it adds one in either case and zint must
  // be asked for the same.
  for (const Case& c : {Case{EncodeCTF, "7", false},
                        {EncodeCTF, "7", true},
                        {EncodeIATA, "4", true},
                        {EncodeMATRIX, "2", false},
                        {EncodeMATRIX, "2", true}}) {
    for (const char* code : {"0123456789", "4", "98765432109"}) {
      RBarEncoding r = encode(c.encoder, code, c.cd);
      std::vector<std::string> args{"-b", c.zintType, "-d", code};
      if (c.cd) args.push_back("--vers=1");
      std::vector<std::string> rows = test::zintRows(args);
      // Stops the test when zint gave no row, because rows[0] is read next.
      ASSERT_EQ(rows.size(), 1u) << code;
      EXPECT_EQ(test::patternClasses(r.pattern), test::elementClasses(rows[0]))
          << "zint " << c.zintType << " " << code << " cd " << c.cd;
    }
  }
}

}  // namespace
}  // namespace vy
