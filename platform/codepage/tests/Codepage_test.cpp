/*
 * Checks the conversions against literal bytes and code points, with the weight on bad input: how
 * many replacements come out and where reading resumes. The two larger tests run tables of cases
 * through one loop, and the others compare single calls.
 */
#include "Codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace vy {
namespace {

TEST(CodepageTest, RoundTripAndBackslash) {
  // CP932 keeps 0x5C a backslash (SHIFT_JIS would make it a yen sign).
  EXPECT_EQ(utf8ToCp932("C:\\あ"), "C:\\\x82\xA0");
  EXPECT_EQ(cp932ToUtf8("C:\\\x82\xA0"), "C:\\あ");
  EXPECT_EQ(cp932ToUtf8(utf8ToCp932("ＭＳ ゴシック①")), "ＭＳ ゴシック①");
}

TEST(CodepageTest, UnmappableBecomesQuestionMarks) {
  // The emoji is four bytes of UTF-8 yet gives one mark, because the skip covers the whole decoded
  // sequence.
  EXPECT_EQ(utf8ToCp932("a😀b€c"), "a?b?c");
  EXPECT_EQ(utf8ToCp932("x\xFFy"), "x?y");
  // 0x82 is a lead byte with nothing after it.
  EXPECT_EQ(cp932ToUtf8("a\x82"), "a?");
  EXPECT_EQ(cp932ToUtf8(""), "");
}

TEST(CodepageTest, ShiftJisCodesLeaveWindowsExtensionsOut) {
  const struct {
    const char* what;
    std::string text;
    std::u16string codes;  // empty when refused
    // Stays 0 in the rows that must be accepted, and the loop takes its expected result from that.
    char32_t refused = 0;
  } cases[] = {
      {"ASCII, backslash and tilde as themselves", "A\\~", u"A\\~"},
      {"half-width katakana", "\uFF76\uFF85", {0xB6, 0xC5}},
      {"kanji and kana", "\u5E72\u7269\u306E", {0x8AB1, 0x95A8, 0x82CC}},
      {"the last JIS X 0208 kanji", "\u7199", {0xEAA4}},
      {"row 1 in either mapping", "\uFF5E\u301C\u2016\u2212", {0x8160, 0x8160, 0x8161, 0x817C}},
      {"an IBM extension kanji", "\u9AD9\u6A4B", {}, U'\u9AD9'},
      {"an NEC special character", "\u2460", {}, U'\u2460'},
      {"the user-defined area", "\uE000", {}, U'\uE000'},
      {"a yen sign written as 0x5C", "\u00A5", {}, U'\u00A5'},
      {"outside code page 932", "\U00029E3D\u306E", {}, U'\U00029E3D'},
      {"a bad sequence", "a\xFF", {}, U'\uFFFD'},
  };
  for (const auto& c : cases) {
    std::u16string codes;
    char32_t refused = 0;
    const bool taken = shiftJisCodes(c.text, codes, refused);
    EXPECT_EQ(taken, c.refused == 0) << c.what;
    // After a refusal the codes are not compared, since those before the refused character remain
    // in the string.
    if (taken) EXPECT_EQ(codes, c.codes) << c.what;
    else EXPECT_EQ(refused, c.refused) << c.what;
  }
}

TEST(CodepageTest, SanitizeUtf8) {
  EXPECT_EQ(sanitizeUtf8("ok é"), "ok é");
  // The "(" is no trail byte, so it ends the bad sequence and is kept.
  EXPECT_EQ(sanitizeUtf8("a\xC3(b"), "a\xEF\xBF\xBD(b");
  // An encoded surrogate: the lead and both trail bytes give one U+FFFD together.
  EXPECT_EQ(sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD");
}

// Every kind of bad sequence begins no character.
TEST(CodepageTest, DecodeUtf8) {
  struct Case {
    std::string text;
    char32_t code;
    size_t length;
  } cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE6\xBC\xA2", U'\u6F22', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\x80", 0, 0},              // a trail byte
      {"\xC0\x80", 0, 0},          // overlong, from a byte that never leads
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xF0\x80\x80\x80", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},  // a byte that never leads
      {"\xE6\xBC", 0, 0},          // cut short
      {"\xE6(\xA2", 0, 0},         // a trail byte missing
  };
  for (const Case& c : cases) {
    const Utf8Char got = decodeUtf8(c.text, 0);
    EXPECT_EQ(got.length, c.length) << c.text;
    EXPECT_EQ(got.code, c.code) << c.text;
  }
  // Starts past the first byte, so a decoder that ignored `at` would return 1.
  EXPECT_EQ(decodeUtf8("x\xC3\xA9", 1).length, 2u);
}

TEST(CodepageTest, BadSubpartsCountOnce) {
  // E6 BC is one bad sequence, the two stray trail bytes are a second, and FF is a third because
  // F0 after it is no trail byte.
  EXPECT_EQ(utf8ToCodePoints("a\xE6\xBC(\x80\x80\xFF\xF0\x9F\x98\x80"),
            U"a\uFFFD(\uFFFD\uFFFD\U0001F600");
  EXPECT_EQ(skipBadUtf8("\xE6\xBCx", 0), 2u);
  EXPECT_EQ(firstUtf8Chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  // The literal is split because "a", "b" and "c" are hex digits and would otherwise extend the
  // \x80 escape. FF 80 80 counts as the first character and "a" as the second.
  EXPECT_EQ(firstUtf8Chars("\xFF\x80\x80"
                           "abc",
                           2),
            "\xFF\x80\x80"
            "a");
  EXPECT_EQ(firstUtf8Chars("ab", 5), "ab");
}

}  // namespace
}  // namespace vy
