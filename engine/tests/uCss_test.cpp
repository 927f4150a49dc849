/*
 * Pins down how CCss turns length texts into numbers, which values a root style starts with, and
 * which of them a child style takes over. Lengths depend on state set on the style beforehand:
 * direction, full size, font size and dpi. Inheritance builds a new style from a parent, and the
 * isRefXY flag changes what happens to the x list. The remaining tests cover list reads past the
 * end and font stretch keywords.
 */
#include "uCss.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

struct LengthCase {
  const char* text;
  EnumSvgDirection direction;
  // Percentages use fullWidth or fullHeight, chosen by direction; "em" uses fontSize; pixels and
  // bare numbers use dpi.
  double fullWidth, fullHeight, fontSize, dpi;
  // In tenths of a millimetre, so one inch is 254. "3e38" still fits a float, but times 254/96 it
  // is about 7.9e38, beyond the float maximum of about 3.4e38, and the result is 0.
  float expected;
};

// Units ignore case, as "10MM" shows. Pixels convert as value * 254 / dpi: 96 at 96 dpi gives 254,
// and at 254 dpi a pixel is one unit, so "7" stays 7. In "1e2px" the "e" belongs to the exponent,
// giving 100. Text that cannot be read gives 0.
TEST(CCssTest, ToMMMConvertsUnitsPercentagesAndBareNumbers) {
  const LengthCase cases[] = {
      {"50%", DIRECTION_X, 2000, 600, 0, 96, 1000},
      {"50%", DIRECTION_Y, 2000, 600, 0, 96, 300},
      {"10MM", DIRECTION_X, 0, 0, 0, 96, 100},
      {"-1.5mm", DIRECTION_X, 0, 0, 0, 96, -15},
      {"2.5cm", DIRECTION_X, 0, 0, 0, 96, 250},
      {"2em", DIRECTION_X, 0, 0, 35, 96, 70},
      {"1in", DIRECTION_X, 0, 0, 0, 96, 254},
      {"96px", DIRECTION_X, 0, 0, 0, 96, 254},
      {"96", DIRECTION_X, 0, 0, 0, 96, 254},
      {"90", DIRECTION_X, 0, 0, 0, 90, 254},
      {"1e2px", DIRECTION_X, 0, 0, 0, 254, 100},
      {"7", DIRECTION_X, 0, 0, 0, 254, 7},
      {"%", DIRECTION_X, 2000, 2000, 0, 96, 0},  // one character: read as a number
      {"5%", DIRECTION_X, 0, 0, 0, 96, 0},
      {"12pt", DIRECTION_X, 0, 0, 0, 96, 0},  // no point unit
      {"abc", DIRECTION_X, 0, 0, 0, 96, 0},
      {"", DIRECTION_X, 0, 0, 0, 96, 0},
      {"96", DIRECTION_X, 0, 0, 0, 0, 0},     // no dpi: no length
      {"3e38", DIRECTION_X, 0, 0, 0, 96, 0},  // too large for single precision
  };
  for (const LengthCase& c : cases) {
    // A new style for each row keeps one row's settings out of the next.
    CCss css;
    css.direction = c.direction;
    css.fullWidth = c.fullWidth;
    css.fullHeight = c.fullHeight;
    css.fontSize = c.fontSize;
    css.dpi = c.dpi;
    EXPECT_NEAR(css.toMMM(c.text), c.expected, 1e-3) << c.text << " at dpi " << c.dpi;
  }
}

TEST(CCssTest, NewRootStyleTakesTheDefaultDpi) {
  CCss css;
  EXPECT_EQ(css.dpi, 96);
  EXPECT_NEAR(css.toMMM("96"), 254, 1e-3);
}

TEST(CCssTest, RootDefaults) {
  CCss css;
  // A root style starts with one x position, 0, so its list is not empty.
  EXPECT_EQ(css.getXSize(), 1);
  EXPECT_EQ(css.getX(0), 0);
  EXPECT_EQ(css.fill.status, COLOR_STATUS_SOLID);
  // Opaque black. The stroke also starts with full alpha, but its status means that nothing is
  // painted.
  EXPECT_EQ(css.fill.argb(), 0xFF000000u);
  EXPECT_EQ(css.stroke.status, COLOR_STATUS_NONE);
  EXPECT_EQ(css.stroke.alpha, 255);
  EXPECT_EQ(css.solid_color.status, COLOR_STATUS_SOLID);
  EXPECT_EQ(css.strokeWidth, 2.5);
  EXPECT_EQ(css.font_family, "ＭＳ ゴシック");
  EXPECT_EQ(css.font_strech, 1.0);
  EXPECT_EQ(css.gradientUnits, GRAD_UNIT_objectBoundingBox);
  EXPECT_EQ(css.x2_raw, 1.0);
  EXPECT_TRUE(css.visibility);
  EXPECT_TRUE(css.display);
  EXPECT_EQ(css.viewBoxWidthRatio, 1.0);
  EXPECT_EQ(css.img_opacity, 1.0);
}

TEST(CCssTest, ChildInheritsOnlyInheritedValues) {
  // Only the address of this paint server matters here: the child must point to the same object,
  // and no brush is created.
  struct : CPaintServer {
    std::unique_ptr<gfx::Brush> createBrush(const gfx::Rect&) const override { return nullptr; }
  } gradient;
  CCss parent;
  parent.StrokeLinejoin = LINE_JOIN_ROUND;
  parent.strokeLineCap = LINE_CAP_ROUND;
  parent.fill.status = COLOR_STATUS_LINEAR_GRADIENT;
  parent.fill.server = &gradient;
  parent.strokeWidth = 7;
  parent.fontSize = 30;
  parent.width = 100;
  parent.id = "p";
  parent.dx = {1, 2};
  parent.x = {10, 20};
  parent.clipPath = std::make_shared<gfx::Path>();
  parent.dpi = 254;

  // Paint, stroke width, font size, dpi, x positions and clip path pass to the child. Line joins
  // and caps, width, id and dx return to their defaults.
  CCss child = CCss::inherit(parent);
  EXPECT_EQ(child.StrokeLinejoin, LINE_JOIN_MITER);
  EXPECT_EQ(child.strokeLineCap, LINE_CAP_BUTT);
  EXPECT_EQ(child.fill.status, COLOR_STATUS_LINEAR_GRADIENT);
  EXPECT_EQ(child.fill.server, parent.fill.server);
  EXPECT_EQ(child.strokeWidth, 7);
  EXPECT_EQ(child.fontSize, 30);
  EXPECT_EQ(child.dpi, 254);
  EXPECT_EQ(child.width, 0);
  EXPECT_EQ(child.id, "");
  EXPECT_EQ(child.getDx(0), 0);
  EXPECT_EQ(child.x, (std::vector<double>{10, 20}));
  EXPECT_EQ(child.clipPath, parent.clipPath);  // the same path, not a copy

  // With isRefXY set, the child takes over the flag but starts with an empty x list, so getX(0) is
  // 0 instead of the parent's 10.
  parent.isRefXY = true;
  CCss textChild = CCss::inherit(parent);
  EXPECT_EQ(textChild.getXSize(), 0);
  EXPECT_EQ(textChild.getX(0), 0);
  EXPECT_TRUE(textChild.isRefXY);
}

// Past the end, getX repeats the last position, while getDx gives 0, meaning no further shift.
// Both give 0 for an empty list.
TEST(CCssTest, ListAccessorsPastTheEnd) {
  CCss css;
  css.x = {10, 20};
  css.dx = {1, 2};
  EXPECT_EQ(css.getX(5), 20);
  EXPECT_EQ(css.getX(1), 20);
  EXPECT_EQ(css.getDx(5), 0);
  EXPECT_EQ(css.getDx(1), 2);
  css.x.clear();
  css.dx.clear();
  EXPECT_EQ(css.getX(0), 0);
  EXPECT_EQ(css.getDx(0), 0);
}

// The factor comes back as text. Keywords are matched by exact case, and an unknown one gives an
// empty string.
TEST(CCssTest, FontStretchKeywords) {
  EXPECT_EQ(CCss::convertFontStretch("ultra-condensed"), "0.3");
  EXPECT_EQ(CCss::convertFontStretch("semi-expanded"), "1.4");
  EXPECT_EQ(CCss::convertFontStretch("ultra-expanded"), "3.0");
  EXPECT_EQ(CCss::convertFontStretch("Condensed"), "");
  EXPECT_EQ(CCss::convertFontStretch("wider"), "");
}

}  // namespace
}  // namespace vy
