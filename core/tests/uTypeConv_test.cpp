/*
 * Pins the conversions between text and numbers, flags, style lists and fixed-point values, mostly
 * through tables of input and expected result. A failed table row prints its input text, so that
 * the row can be found. One test switches the process-wide locale and sets it back at its end.
 */
#include "uTypeConv.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

#include "uStrUtils.h"

namespace vy {
namespace {

// A trailing percent sign divides by 100, so "150%" gives 1.5, while "0.25" is taken as it stands.
// Text without a number, a lone "%" included, gives 0.
TEST(TypeConvTest, PercentToFloat) {
  struct Case {
    const char* text;
    float expected;
  };
  for (Case c : {Case{"50%", 0.5f}, {"%", 0}, {"0.25", 0.25f}, {"abc", 0}, {"", 0}, {"150%", 1.5f}})
    EXPECT_FLOAT_EQ(percentToFloat(c.text), c.expected) << c.text;
}

// Rows with a known word pass the opposite fallback, so "yes" runs with false and must still give
// true. "1", "on" and the empty text are no known words and let the fallback through.
TEST(TypeConvTest, StrToBoolDefault) {
  struct Case {
    const char* text;
    bool fallback;
    bool expected;
  };
  for (Case c : {Case{"yes", false, true},
                 {"True", false, true},
                 {"TRUE", false, true},
                 {"no", true, false},
                 {"false", true, false},
                 {"1", true, true},
                 {"on", false, false},
                 {"", true, true}})
    EXPECT_EQ(strToBoolDefault(c.text, c.fallback), c.expected) << c.text;
  EXPECT_TRUE(isYesOrTrue("yEs"));
  EXPECT_FALSE(isYesOrTrue("1"));
}

TEST(TypeConvTest, NumbersUseDotWhateverTheLocale) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; the rule holds either way
  struct Case {
    const char* text;
    double expected;
  };
  for (Case c : {Case{"1.5", 1.5},
                 {" -2.25 ", -2.25},
                 {"+3", 3},
                 {"1e3", 1000},
                 {"1,5", -1},
                 {"inf", -1},
                 {"nan", -1},
                 {"1e999", -1},
                 {"0x10", -1},
                 {"", -1},
                 {"1.5px", -1}})
    EXPECT_DOUBLE_EQ(strToFloatDefault(c.text, -1), c.expected) << c.text;
  // Sign, outer blanks and an upper-case E make no difference. "0.001e312" is 1e309, just past the
  // largest double of about 1.8e308.
  for (const char* huge : {"1e400", "-1e400", " 1E+309 ", "0.001e312", "123456e304"})
    EXPECT_TRUE(isHugeNumber(huge)) << huge;
  // "1e-400" is out of range as well, but towards zero, so it must not count as huge.
  for (const char* other : {"1e308", "1e-400", "0.0001e-320", "0e999", "abc", "1e400px", ""})
    EXPECT_FALSE(isHugeNumber(other)) << other;
  EXPECT_EQ(vstr(1.5), "1.5");
  // The locale belongs to the whole process, so tests that run later need it set back.
  std::setlocale(LC_ALL, "C");
}

TEST(TypeConvTest, StrToIntDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  for (Case c : {Case{"42", 42},
                 {"-7", -7},
                 {"+7", 7},
                 {" 8", 8},
                 {"1.0", -1},
                 {"x", -1},
                 {"99999999999", -1},
                 {"", -1},
                 {"+-1", -1}})
    EXPECT_EQ(strToIntDefault(c.text, -1), c.expected) << c.text;
}

TEST(TypeConvTest, Vstr) {
  EXPECT_EQ(vstr(-3), "-3");
  EXPECT_EQ(vstr(4000000000u), "4000000000");
  EXPECT_EQ(vstr(uint16_t{65535}), "65535");
  EXPECT_EQ(vstr(0.1), "0.1");
  EXPECT_EQ(vstr(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(vstr(1e20), "1E20");
  EXPECT_EQ(vstr(true), "true");
  EXPECT_EQ(vstr("text"), "text");
  EXPECT_EQ(vstr(VPoint{3, -4}), "3/-4");
  EXPECT_EQ(vstr(std::array<float, 4>{1, 2.5f, 3, 4}), "1/2.5/3/4");
}

TEST(TypeConvTest, StyleToList) {
  EXPECT_EQ(styleToList("a:1;;b:2").items, (std::vector<std::string>{"a:1", "", "b:2"}));
  EXPECT_EQ(styleToList("a:1; ").items, (std::vector<std::string>{"a:1", ""}));
  EXPECT_EQ(styleToList("a:1").items, (std::vector<std::string>{"a:1"}));
  // Only the outer blanks of an item are trimmed: the name keeps the blank before the colon and
  // must be asked for with it, though in any letter case.
  StringList list = styleToList(" stop-color : red ;fill:blue");
  EXPECT_EQ(list.value("stop-color "), " red");
  EXPECT_EQ(list.value("FILL"), "blue");
}

TEST(TypeConvTest, FixedValues) {
  Fixed a = floatToFixed(1.75f);
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(a.fract, 49152);
  // The whole part is the floor and the fraction counts upwards from it: -1.25 is -2 + 0.75, and
  // 0.75 * 65536 = 49152.
  Fixed b = floatToFixed(-1.25f);
  EXPECT_EQ(b.value, -2);
  EXPECT_EQ(b.fract, 49152);
  EXPECT_FLOAT_EQ(fixedToFloat(a), 1.75f);
  EXPECT_FLOAT_EQ(fixedToFloat(b), -1.25f);
  EXPECT_EQ(floorToInt(-0.5), -1);
  EXPECT_EQ(floorToInt(std::nan("")), 0);
  EXPECT_EQ(floorToInt(1e30), INT_MAX);
}

}  // namespace
}  // namespace vy
