/*
 * Checks the Code 128 encoder from three sides: check values and texts, element patterns, and the
 * lookup from a token to its value in each set. The expected check values follow the standard sum:
 * the start value plus each value times its position, modulo 103. The lookup tests go through all
 * 103 values of each set, so a change to the value table shows up here.
 */
#include "uBarCode128.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

RBarEncoding encode(const std::string& code, char start) {
  return EncodeCODE128(RBarInput{code, start});
}

TEST(BarCode128Test, WorkedChecks) {
  struct Case {
    const char* code;
    char start;
    int check;
    const char* symbol;
    const char* workSymbol;
  };
  // For "AB" in set B the sum is 104 + 33 + 34 * 2 = 205, and 205 % 103 = 102, which is FNC1. Set
  // C takes digits in pairs: 105 + 12 + 34 * 2 + 56 * 3 = 353 gives 44. Doubled angle brackets
  // stand for one character each, and an unknown token refuses the whole input with -1. Lower-case
  // <shift> encodes the same, but stays in the symbol text.
  for (const Case& c :
       {Case{"AB", 'B', 102, "AB", "BAB<FNC1>"},
        {"123456", 'C', 44, "123456", "C12345644"},
        {"A<SHIFT>bC", 'A', 52, "AbC", "AA<SHIFT>bCT"},
        {"A<shift>bC", 'A', 52, "A<shift>bC", "AA<shift>bCT"},
        {"`", 'B', (104 + 64) % 103, "`", "B`a"},
        {"<<>>", 'B', (104 + 28 + 30 * 2) % 103, "<<>>", "B<<>>y"},
        {"A<CODEC>12<CODEX>", 'B', -1, "", ""},
        {"AB<CODEB>C<CODEA>", 'A', (103 + 33 + 34 * 2 + 100 * 3 + 35 * 4 + 101 * 5) % 103, "ABC",
         "AAB<CODEB>C<CODEA>0"}}) {
    RBarEncoding r = encode(c.code, c.start);
    EXPECT_EQ(r.checkValue, c.check) << c.code;
    EXPECT_EQ(r.symbol, c.symbol) << c.code;
    EXPECT_EQ(r.workSymbol, c.workSymbol) << c.code;
  }
}

TEST(BarCode128Test, RefusedInputClearsSymbol) {
  struct Case {
    const char* code;
    char start;
  };
  // Covers an empty text, an odd count and a letter in set C, characters that the start set lacks,
  // bytes beyond ASCII, single angle brackets and an unknown name.
  for (const Case& c : {Case{"", 'A'},
                        {"123", 'C'},
                        {"12A4", 'C'},
                        {"abc", 'A'},
                        {"A\tB", 'B'},
                        {"\xC3\xA9", 'B'},
                        {"A<", 'B'},
                        {"A>", 'B'},
                        {"<BOGUS>", 'B'}}) {
    RBarEncoding r = encode(c.code, c.start);
    EXPECT_TRUE(r.pattern.empty()) << c.code;
    EXPECT_TRUE(r.symbol.empty()) << c.code;
  }
}

TEST(BarCode128Test, StartSets) {
  // D falls back to set A.
  RBarEncoding d = encode("A", 'D');
  EXPECT_EQ(d.startChar, 'A');
  EXPECT_EQ(d.pattern.substr(0, 6), "301612");
  EXPECT_EQ(encode("A", 'B').pattern.substr(0, 6), "301216");
  // Start C, value 0, the check and the stop with its final bar. The check is (105 + 0 * 1) % 103
  // = 2, so the third group is the pattern of value 2.
  EXPECT_EQ(encode("00", 'C').pattern,
            "301252"
            "303232"
            "323230"
            "3450103");
}

TEST(BarCode128Test, EveryValueIsElevenModules) {
  // The name list and the digit pairs together reach all of set C, but in sets A and B just the
  // values that have a listed name.
  for (TCode128Set set : {TCode128Set::A, TCode128Set::B, TCode128Set::C}) {
    for (int v = 0; v < 103; ++v) {
      std::string code;
      // Write value v as one token of the set.
      for (const char* names : {"NUL", "FNC1", "FNC2", "FNC3", "FNC4", "SHIFT", "CODEA", "CODEB",
                                "CODEC", "DEL", "US", "RS"})
        if (FindCode128Value(set, names) == v) code = std::string("<") + names + ">";
      // In set C the values from 100 up were already named above, so v here is below 100 and makes
      // two digits.
      if (code.empty() && set == TCode128Set::C)
        code = std::string{char('0' + v / 10), char('0' + v % 10)};
      if (code.empty()) continue;
      // Turns the set into its start letter, which relies on the enumerators being numbered 0, 1,
      // 2 for A, B, C.
      RBarEncoding r = EncodeCODE128(RBarInput{code, char('A' + static_cast<int>(set))});
      ASSERT_FALSE(r.pattern.empty()) << code;
      int modules = 0;
      // The first six elements are the start character, so the value under test begins at offset
      // 6.
      for (char e : r.pattern.substr(6, 6)) modules += elementModules(e);
      EXPECT_EQ(modules, 11) << v;
    }
  }
  EXPECT_EQ(FindCode128Value(TCode128Set::A, "ENO"), 69);
  EXPECT_EQ(FindCode128Value(TCode128Set::B, "FNC4"), 100);
  EXPECT_EQ(FindCode128Value(TCode128Set::A, "FNC4"), 101);
  EXPECT_EQ(FindCode128Value(TCode128Set::C, "99"), 99);
  EXPECT_EQ(FindCode128Value(TCode128Set::B, ""), -1);
  EXPECT_EQ(FindCode128Value(TCode128Set::A, "a"), -1);
}

// Every value of every set is found by its one text, and nothing else is: the character of
// sets A and B, the two digits of set C, the names of the rest.
TEST(BarCode128Test, EveryValueByItsText) {
  // In order of value: entry 0 is value 64 of set A, and the last is 95.
  const char* controls[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENO", "ACK", "BEL",
                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  // Builds the expected token apart from the encoder's own table. Sets A and B share the
  // characters from space to underscore for 0 to 63; B goes on with characters up to 94, while A
  // has the control names up to 95.
  auto text = [&](TCode128Set set, int v) -> std::string {
    if (set == TCode128Set::C && v < 100) return {char('0' + v / 10), char('0' + v % 10)};
    if (set == TCode128Set::C) return v == 100 ? "CODEB" : v == 101 ? "CODEA" : "FNC1";
    if (v < 64 || (set == TCode128Set::B && v < 95)) return std::string(1, char(' ' + v));
    if (set == TCode128Set::A && v < 96) return controls[v - 64];
    const bool a = set == TCode128Set::A;
    const char* rest[] = {
        a ? "US" : "DEL",     "FNC3", "FNC2", "SHIFT", "CODEC", a ? "CODEB" : "FNC4",
        a ? "FNC4" : "CODEA", "FNC1"};
    // Indexed from value 95. At 100 and 101 the sets differ: each names the switch to the other
    // set at one of them and FNC4 at the other.
    return rest[v - 95];
  };
  for (TCode128Set set : {TCode128Set::A, TCode128Set::B, TCode128Set::C})
    for (int v = 0; v < 103; ++v) EXPECT_EQ(FindCode128Value(set, text(set, v)), v) << v;
  // Near misses: a switch to the set already in use, a name in lower case, a raw control byte in
  // place of its name, and one or three digits in set C.
  const std::pair<TCode128Set, const char*> none[] = {
      {TCode128Set::A, "`"},     {TCode128Set::A, "DEL"},  {TCode128Set::A, "CODEA"},
      {TCode128Set::A, "nul"},   {TCode128Set::B, "\x7F"}, {TCode128Set::B, "NUL"},
      {TCode128Set::B, "CODEB"}, {TCode128Set::B, "\x1F"}, {TCode128Set::C, "1"},
      {TCode128Set::C, "1a"},    {TCode128Set::C, "123"},  {TCode128Set::C, "CODEC"},
      {TCode128Set::C, "A"},     {TCode128Set::A, "\xC3"}};
  for (const auto& [set, token] : none) EXPECT_EQ(FindCode128Value(set, token), -1) << token;
}

TEST(BarCode128Test, StripSetTokens) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Just complete, upper-case tokens go. In "<CODE<CODEB>" the inner token is removed and the
  // broken start before it stays as text.
  for (const Case& c : {Case{"A<SHIFT>b<CODEC>12<CODEA>", "Ab12"},
                        {"<CODED>x<CODE", "<CODED>x<CODE"},
                        {"<CODE<CODEB>", "<CODE"},
                        {"<shift>", "<shift>"},
                        {"", ""}})
    EXPECT_EQ(StripSetTokens(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vy
