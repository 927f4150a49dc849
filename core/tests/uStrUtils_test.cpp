/*
 * Checks the string helpers on fixed cases: prefixes and suffixes, bracket contents, argument
 * lists, URL encoding and the code page 932 copy. The argument test chains calls, passing what one
 * readArgs call leaves to the next. The URL test runs python3 through popen, so it needs that
 * program on the path.
 */
#include "uStrUtils.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>

namespace vy {
namespace {

TEST(StrUtilsTest, StartsAndEndsWith) {
  EXPECT_TRUE(CString::endsWith("Printer", "er"));
  EXPECT_FALSE(CString::endsWith("er", "Printer"));
  EXPECT_TRUE(CString::endsWith("x", ""));
  EXPECT_TRUE(CString::startsWith("x", ""));
  EXPECT_FALSE(CString::startsWith("abc", "B"));
}

TEST(StrUtilsTest, ReadBracket) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // With nested brackets the innermost content is expected, an unclosed one gives an empty string,
  // and a ")" ahead of the first "(" is passed over.
  for (Case c :
       {Case{"nth-child(3)", "3"}, {"a(b(c)d)", "c"}, {"a(b", ""}, {")x(y)", "y"}, {"none", ""}})
    EXPECT_EQ(CString::readBracket(c.text), c.expected) << c.text;
}

TEST(StrUtilsTest, ReadArgs) {
  RStrArgsResult r = readArgs("matrix(1, 0 ,0,1,10,20) translate(5)");
  EXPECT_EQ(r.name, "matrix");
  EXPECT_EQ(r.args.items, (std::vector<std::string>{"1", "0", "0", "1", "10", "20"}));
  EXPECT_EQ(r.remains, " translate(5)");
  // The rest still starts with a space, which must not end up in the name.
  RStrArgsResult next = readArgs(r.remains);
  EXPECT_EQ(next.name, "translate");
  EXPECT_EQ(next.args.items, (std::vector<std::string>{"5"}));
  EXPECT_EQ(next.remains, "");

  RStrArgsResult none = readArgs("none");
  EXPECT_EQ(none.name, "");
  EXPECT_TRUE(none.args.empty());
  EXPECT_EQ(none.remains, "");

  EXPECT_EQ(readArgs("f(a,,b)").args.items, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(readArgs("f(a,)").args.items, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(readArgs("f(\"x, y\" z)").args.items, (std::vector<std::string>{"x, y", "z"}));
  EXPECT_TRUE(readArgs("f)x(").args.empty());
  // A NUL ends the list (it once looped for ever, adding empty items).
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL; a plain literal turned into a string would stop
  // there.
  EXPECT_EQ(readArgs("f(1,\0 2)"s).args.items, (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(splitCommaText("a b\0c"s).items, (std::vector<std::string>{"a", "b"}));
}

// The encoder keeps 33..126 except a few characters; Python's quote with the same safe set is a
// second opinion on the bytes.
TEST(StrUtilsTest, URLEncodeAgreesWithPython) {
  const std::array<std::string, 5> inputs = {"a b&c=d/e?f", "100%", "\"#'<>", "日本語~!*()",
                                             "%41\t\n"};
  for (const std::string& text : inputs) {
    std::string hex;
    for (unsigned char c : text) {
      // The text goes to Python as hex digits, so quotes, "%" and newlines need no shell quoting.
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    std::string cmd =
        "python3 -c \"import sys,urllib.parse;sys.stdout.write(urllib.parse.quote("
        "bytes.fromhex('" +
        hex + "'),safe='!\\$&()*+,-./:;=?@[\\\\]^_\\`{|}~'))\"";
    std::string expected;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) expected.append(buffer, n);
      pclose(p);
    }
    // Empty output means that python3 did not run or failed, as no input here is empty.
    ASSERT_FALSE(expected.empty()) << cmd;
    EXPECT_EQ(CString::URLEncode(text), expected) << text;
  }
  EXPECT_EQ(CString::URLEncode("%41"), "%2541");
}

TEST(StrUtilsTest, AnsiCopyIsCodePage932) {
  // The kana becomes the two bytes 82 A0, the backslash stays one byte.
  EXPECT_EQ(CString::toPAnsiString("あ\\"), "\x82\xA0\\");
}

}  // namespace
}  // namespace vy
