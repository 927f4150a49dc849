#include "Codepage.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(CodepageTest, RoundTripAndBackslash) {
  // CP932 keeps 0x5C a backslash (SHIFT_JIS would make it a yen sign).
  EXPECT_EQ(utf8ToCp932("C:\\あ"), "C:\\\x82\xA0");
  EXPECT_EQ(cp932ToUtf8("C:\\\x82\xA0"), "C:\\あ");
  EXPECT_EQ(cp932ToUtf8(utf8ToCp932("ＭＳ ゴシック①")), "ＭＳ ゴシック①");
}

TEST(CodepageTest, UnmappableBecomesQuestionMarks) {
  EXPECT_EQ(utf8ToCp932("a😀b€c"), "a?b?c");
  EXPECT_EQ(utf8ToCp932("x\xFFy"), "x?y");
  EXPECT_EQ(cp932ToUtf8("a\x82"), "a?");
  EXPECT_EQ(cp932ToUtf8(""), "");
}

TEST(CodepageTest, SanitizeUtf8) {
  EXPECT_EQ(sanitizeUtf8("ok é"), "ok é");
  EXPECT_EQ(sanitizeUtf8("a\xC3(b"), "a\xEF\xBF\xBD(b");
  EXPECT_EQ(sanitizeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vy
