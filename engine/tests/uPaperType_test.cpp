/*
 * Checks how a paper size is picked from a name or from a width and height in tenths of a
 * millimetre, and how the orientation turns it. Each test starts from a fresh object, because a
 * size once set stays. The size has to be set before the orientation, since the swap acts on the
 * size held at that moment.
 */
#include "uPaperType.h"

#include <gtest/gtest.h>

#include "LogLines.h"

namespace vy {
namespace {

TEST(CPaperTypeTest, StartsEmptyAndPortrait) {
  CPaperType p;
  EXPECT_EQ(p.getDefaultPaperSize(), (RPaperSize{0, 0}));
  EXPECT_EQ(p.getPaperOrientation(), poPortrait);
  // No size yet gives 0 and not a division by zero.
  EXPECT_EQ(p.getPaperRatio(), 0.0f);
  EXPECT_EQ(p.table().size(), 27u);
}

TEST(CPaperTypeTest, SetsNamedAndUserSizes) {
  struct Case {
    std::string value, width, height;
    // Halves round to the even number: 1000.5 gives 1000 and 1001.5 gives 1002. An unreadable side
    // takes that of A4.
    RPaperSize size;
    std::string name;
    // An unknown name warns, and so does "User": only the lower-case spelling passes without a
    // warning.
    size_t warnings;
  } cases[] = {
      {"a4", "", "", {2100, 2970}, "A4", 0},
      {"A4", "1", "1", {2100, 2970}, "A4", 0},
      {"", "1", "1", {2100, 2970}, "A4", 0},
      {"b10", "", "", {320, 450}, "B10", 0},
      {"A0", "", "", {8410, 11890}, "A0", 0},
      {"はがき", "", "", {1000, 1480}, "はがき", 0},
      {"ハガキ", "", "", {1000, 1480}, "ハガキ", 0},
      {"japanesepostcard", "", "", {1000, 1480}, "JAPANESEPOSTCARD", 0},
      {"洋形2号", "", "", {1140, 1620}, "洋形2号", 0},
      {"封筒a2", "", "", {1110, 1460}, "封筒A2", 0},
      {"Letter", "2159", "2794", {2159, 2794}, "USER", 1},
      {"user", "2100.4", "abc", {2100, 2970}, "USER", 0},
      {"user", "1000.5", "1001.5", {1000, 1002}, "USER", 0},
      {"User", "1000", "1000", {1000, 1000}, "USER", 1},
      // Sizes a page cannot have read as unparsable.
      {"user", "0", "-5", {2100, 2970}, "USER", 0},
      {"user", "0.4", "inf", {2100, 2970}, "USER", 0},
      {"user", "1e300", "nan", {2100, 2970}, "USER", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + "/" + c.width + "/" + c.height);
    CPaperType p;
    test::LogLines logLines;
    p.setPaperType(c.value, c.width, c.height);
    EXPECT_EQ(p.getDefaultPaperSize(), c.size);
    // The size already set wins over A3.
    EXPECT_EQ(p.getPaperSize("A3", "1", "1"), c.size);
    EXPECT_EQ(p.getPaperName(), c.name);
    EXPECT_FLOAT_EQ(p.getPaperRatio(),
                    static_cast<float>(c.size.width) / static_cast<float>(c.size.height));
    EXPECT_EQ(logLines.lines().size(), c.warnings);
  }
}

TEST(CPaperTypeTest, LandscapeSwapsTheSize) {
  CPaperType p;
  p.setPaperType("B5", "", "");
  p.setPaperOrientation(poLandscape);
  EXPECT_EQ(p.getDefaultPaperSize(), (RPaperSize{2570, 1820}));
  EXPECT_FLOAT_EQ(p.getPaperRatio(), 2570.0f / 1820.0f);
  EXPECT_EQ(p.getPaperOrientation(), poLandscape);
  // Only landscape swaps; going back does not turn the size.
  p.setPaperOrientation(poPortrait);
  EXPECT_EQ(p.getDefaultPaperSize(), (RPaperSize{2570, 1820}));
  // A new size keeps the orientation field but not the swap.
  p.setPaperType("A4", "", "");
  EXPECT_EQ(p.getDefaultPaperSize(), (RPaperSize{2100, 2970}));
}

}  // namespace
}  // namespace vy
