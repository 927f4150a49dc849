/*
 * Checks the EAN and UPC encoders on the module strings and symbol texts they return, without
 * drawing anything. Digits are found by offset: a guard of 3 modules, then 7 modules per digit.
 * The conversions between UPC-E and UPC-A are tested as plain string functions, where an empty
 * result means refusal.
 */
#include "uBarEan.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

RBarEncoding jan(const std::string& code) { return EncodeJAN(RBarInput{code}); }
RBarEncoding upc(const std::string& code) { return EncodeUPC(RBarInput{code}); }

// The check digit weighs 3 and 1 in turn from the right: 9638507 gives 21 + 0 + 15 + 8 + 9 + 6 +
// 27 = 86, so 4 is appended.
TEST(BarEanTest, CheckDigitsAndLengths) {
  struct Case {
    RBarEncoding (*encoder)(const std::string&);
    const char* code;
    const char* symbol;
    size_t modules;
  };
  for (const Case& c : {Case{jan, "590123412345", "5901234123457", 95},
                        {jan, "9638507", "96385074", 67},
                        {upc, "03600029145", "036000291452", 95},
                        {upc, "0123456", "01234565", 51}}) {
    RBarEncoding r = c.encoder(c.code);
    EXPECT_EQ(r.symbol, c.symbol);
    // One digit per module; the trailing space module is part of the pattern.
    EXPECT_EQ(r.pattern.size(), c.modules + 1) << c.code;
  }
}

TEST(BarEanTest, RefusedInput) {
  for (const char* code :
       {"", "5901234123457", "96385074", "59012341234A", "123456", "１２３４５６７"}) {
    EXPECT_TRUE(jan(code).pattern.empty()) << code;
    EXPECT_TRUE(jan(code).symbol.empty()) << code;
  }
  // UPC-E must start with 0, and 0 X1..X4 0 X6 with X6 of 5 to 9 has no UPC-A form.
  for (const char* code : {"1234565", "0123406", "012345678901", "0360002914A", "03600029145 "})
    EXPECT_TRUE(upc(code).pattern.empty()) << code;
}

// The leading digit has no bars of its own; it selects set A or B for the six left digits. With
// zeros as data, only the set can change a digit's modules.
TEST(BarEanTest, Ean13LeftHalfFollowsTheLeadingDigit) {
  auto leftDigit = [](const std::string& pattern, int i) { return pattern.substr(3 + 7 * i, 7); };
  const std::string zeroA = "0001101", zeroB = "0100111";
  std::string allA = jan("000000000000").pattern;
  std::string oneParity = jan("100000000000").pattern;
  const char* expected = "AABABB";
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(leftDigit(allA, i), zeroA);
    EXPECT_EQ(leftDigit(oneParity, i), expected[i] == 'A' ? zeroA : zeroB) << i;
  }
}

TEST(BarEanTest, UpcEParityFollowsTheCheckDigit) {
  // 0000000 has check digit 0: parities even, even, even, odd, odd, odd.
  RBarEncoding r = upc("0000000");
  // Stops the test on a refusal, since substr(3) of an empty pattern would throw.
  ASSERT_EQ(r.symbol, "00000000");
  const char* sets[6] = {"0100111", "0100111", "0100111", "0001101", "0001101", "0001101"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.pattern.substr(3 + 7 * i, 7), sets[i]) << i;
  // 45 = 3 + 6 * 7: the end guard 010101, then the trailing space module.
  EXPECT_EQ(r.pattern.substr(45), "0101010");
}

TEST(BarEanTest, UpcConversions) {
  struct Case {
    const char* upce;
    const char* upca;
  };
  for (const Case& c : {Case{"0123456", "01234500006"},
                        {"0123454", "01234000005"},
                        {"0123453", "01230000045"},
                        {"0123452", "01220000345"},
                        {"0120450", "01200000045"}}) {
    EXPECT_EQ(ConvertUPCEToA(c.upce), c.upca);
    EXPECT_EQ(ConvertUPCAToE(c.upca), c.upce);
  }
  // 0120403 is refused because it would expand to 01200000040, which already has the form 0120400.
  for (const char* upce : {"1234565", "0123405", "0120403", "01234567", ""})
    EXPECT_EQ(ConvertUPCEToA(upce), "") << upce;
  for (const char* upca : {"11234500006", "01234512345", "0123450000", "0A234500006"})
    EXPECT_EQ(ConvertUPCAToE(upca), "") << upca;
}

}  // namespace
}  // namespace vy
