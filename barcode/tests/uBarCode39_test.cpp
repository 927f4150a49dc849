#include "uBarCode39.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(BarCode39Test, WorkedChecks) {
  struct Case {
    RBarEncoding (*encoder)(const RBarInput&);
    RBarInput in;
    std::string symbol;
  };
  const std::vector<Case> cases = {
      {EncodeCODE39, {"ABC", 'A', 'A', true}, "*ABCX*"},
      {EncodeCODE39, {"ABC", 'A', 'A', false}, "*ABC*"},
      {EncodeNW7, {"123", 'A', 'B', true}, "A1239B"},
      {EncodeNW7, {"1C2", 'D', 'C', false}, "D1C2C"},
      {EncodeCODE93, {"TEST"}, "(TEST8M)"},
      // 21 characters: the 21st from the right weighs 1 again in C, and as the 22nd
      // (counting C) 7 in K: C = 1, K = 7 + 1 = 8. With 25, C = 5 and K = 11 + 5 = 16.
      {EncodeCODE93, {"1" + std::string(20, '0')}, "(1" + std::string(20, '0') + "18)"},
      {EncodeCODE93, {"1" + std::string(24, '0')}, "(1" + std::string(24, '0') + "5G)"},
      // A check value of 43 to 46 is written as its shift token: C = (%) = 44, then
      // K = (44 * 2 + 44) mod 47 = 38, the space.
      {EncodeCODE93, {"<%>"}, "(<%><%> )"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encoder(c.in).symbol, c.symbol) << c.in.code;
}

TEST(BarCode39Test, RefusedInput) {
  struct Case {
    RBarEncoding (*encoder)(const RBarInput&);
    const char* code;
  };
  for (const Case& c : {Case{EncodeCODE39, ""},
                        {EncodeCODE39, "abc"},
                        {EncodeCODE39, "A*B"},
                        {EncodeCODE39, "Ä"},
                        {EncodeNW7, ""},
                        {EncodeNW7, "12E"},
                        {EncodeNW7, "1a"},
                        {EncodeCODE93, ""},
                        {EncodeCODE93, "AB<$"},
                        {EncodeCODE93, "A<x>"},
                        {EncodeCODE93, "test"},
                        {EncodeCODE93, "A<"},
                        {EncodeCODE93, "*"}}) {
    RBarEncoding r = c.encoder(RBarInput{c.code, 'A', 'A', true});
    EXPECT_TRUE(r.pattern.empty()) << c.code;
    EXPECT_TRUE(r.symbol.empty()) << c.code;
  }
}

TEST(BarCode39Test, TwoWidthCharacters) {
  // Start *, A (wnnnnwnnw with its gap), stop *.
  EXPECT_EQ(EncodeCODE39(RBarInput{"A"}).pattern,
            "1210303010"
            "3010121030"
            "1210303010");
  // NW7 characters are 4 bars and 3 spaces: start A is n n w w n w n.
  EXPECT_EQ(EncodeNW7(RBarInput{"-", 'A', 'A'}).pattern.substr(0, 8), "10321210");
}

}  // namespace
}  // namespace vy
