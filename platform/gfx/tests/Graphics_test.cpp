#include "Graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "GlyphFont.h"
#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

using test::colorNear;
using test::kBlack;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;

// Draws on a 300 x 300 recording and renders it at 254 dpi over white.
Raster draw(const std::function<void(Graphics&)>& paint) {
  Recording page({0, 0, 300, 300});
  {
    Graphics g(page);
    paint(g);
  }
  return test::render(page);
}

Path rect(double x, double y, double w, double h) {
  Path p;
  p.addRectangle({x, y, w, h});
  return p;
}

TEST(GraphicsTest, FillModesDecideTheHole) {
  for (FillMode mode : {FillMode::Alternate, FillMode::Winding}) {
    Path p(mode);
    p.addRectangle({0, 0, 200, 200});
    p.addRectangle({50, 50, 100, 100});  // same direction as the outer square
    const Raster r = draw([&](Graphics& g) { g.fillPath(SolidBrush(kBlack), p); });
    EXPECT_TRUE(colorNear(r.pixel(25, 25), kBlack));
    EXPECT_TRUE(colorNear(r.pixel(100, 100), mode == FillMode::Winding ? kBlack : kWhite));
  }
}

TEST(GraphicsTest, PiesSweepClockwiseFromThreeOClockWithTrueAngles) {
  struct Case {
    Rect box;
    double start, sweep;
    Point inside, outside;
  } cases[] = {
      {{0, 0, 200, 200}, 0, 90, {150, 150}, {150, 50}},   // three to six o'clock
      {{0, 0, 200, 200}, 0, -90, {150, 50}, {150, 150}},  // three to twelve
      {{0, 0, 200, 200}, -90, 90, {150, 50}, {50, 50}},   // twelve to three
      // A flat ellipse: the edge at 45 degrees is the ray y = x from the centre (150, 100),
      // where the ellipse parameter would put it near 14 degrees.
      {{0, 50, 300, 100}, 0, 45, {190, 130}, {175, 140}},
  };
  for (const auto& c : cases) {
    Path p;
    p.addPie(c.box, c.start, c.sweep);
    const Raster r = draw([&](Graphics& g) { g.fillPath(SolidBrush(kRed), p); });
    EXPECT_TRUE(colorNear(r.pixel(int(c.inside.x), int(c.inside.y)), kRed)) << c.start;
    EXPECT_TRUE(colorNear(r.pixel(int(c.outside.x), int(c.outside.y)), kWhite)) << c.start;
  }
}

TEST(GraphicsTest, LineJoins) {
  // A sharp corner at (150, 50), width 20: the miter tip reaches y = 34.7, a miter cut at
  // limit 1.2 y = 38, a round join y = 40, a bevel y = 43.5.
  struct Case {
    LineJoin join;
    double miterLimit;
    Color at36, at39, at42;
  } cases[] = {{LineJoin::Miter, 10, kBlack, kBlack, kBlack},
               {LineJoin::Miter, 1.2, kWhite, kBlack, kBlack},         // cut at the limit
               {LineJoin::MiterClipped, 1.2, kWhite, kWhite, kWhite},  // bevelled
               {LineJoin::Round, 10, kWhite, kWhite, kBlack},
               {LineJoin::Bevel, 10, kWhite, kWhite, kWhite}};
  const Point pts[] = {{20, 200}, {150, 50}, {280, 200}};
  const Point fromCorner[] = {{150, 50}, {280, 200}, {20, 200}};
  Path open, closed, closing;
  open.addLines(pts);
  closed.addPolygon(pts);          // the same corner inside a closed figure
  closing.addPolygon(fromCorner);  // and where the closing line meets the first
  for (const auto& c : cases) {
    for (const Path* p : {&open, &closed, &closing}) {
      Pen pen(kBlack, 20);
      pen.setLineJoin(c.join);
      pen.setMiterLimit(c.miterLimit);
      const Raster r = draw([&](Graphics& g) { g.drawPath(pen, *p); });
      const std::string what = std::to_string(int(c.join)) + " " + std::to_string(c.miterLimit);
      EXPECT_TRUE(colorNear(r.pixel(150, 36), c.at36)) << what;
      EXPECT_TRUE(colorNear(r.pixel(150, 39), c.at39)) << what;
      EXPECT_TRUE(colorNear(r.pixel(150, 42), c.at42)) << what;
      EXPECT_TRUE(colorNear(r.pixel(150, 55), kBlack)) << what;
    }
  }
}

TEST(GraphicsTest, DashesAreInPenWidthsUnderTheTransform) {
  Path line;
  line.addLine({0, 50}, {300, 50});
  Pen pen(kBlack, 10);
  pen.setDashPattern({1, 1});
  Raster r = draw([&](Graphics& g) { g.drawPath(pen, line); });
  for (int x : {5, 25, 45}) EXPECT_TRUE(colorNear(r.pixel(x, 50), kBlack)) << x;
  for (int x : {15, 35, 55}) EXPECT_TRUE(colorNear(r.pixel(x, 50), kWhite)) << x;

  pen.setDashOffset(1);
  r = draw([&](Graphics& g) { g.drawPath(pen, line); });
  EXPECT_TRUE(colorNear(r.pixel(5, 50), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(15, 50), kBlack));

  pen.setDashOffset(0);
  Path half;
  half.addLine({0, 25}, {150, 25});
  r = draw([&](Graphics& g) {
    Matrix m;
    m.scale(2, 2);
    g.setTransform(m);
    g.drawPath(pen, half);
  });
  EXPECT_TRUE(colorNear(r.pixel(15, 50), kBlack));  // dashes of 20 device units
  EXPECT_TRUE(colorNear(r.pixel(25, 50), kWhite));

  // A pattern finer than a printer draws (a period of 1.2 pixels at 300 dpi) is the line it
  // shows there: a quarter dash, a quarter of the colour, under any transform.
  Pen fine(kBlack, 10);
  fine.setDashPattern({0.025, 0.075});
  for (double scale : {1.0, 0.5}) {
    r = draw([&](Graphics& g) {
      Matrix m;
      m.scale(scale, scale);
      g.setTransform(m);
      g.drawPath(fine, line);
    });
    EXPECT_TRUE(colorNear(r.pixel(20, int(50 * scale)), Color{0xFFBFBFBF})) << scale;
    EXPECT_TRUE(colorNear(r.pixel(80, int(50 * scale)), Color{0xFFBFBFBF})) << scale;
  }

  test::LogCapture log;
  EXPECT_FALSE(pen.setDashPattern({1, 0}));  // cairo would refuse it for good
  EXPECT_FALSE(pen.setDashPattern({1, -2}));
  EXPECT_EQ(pen.dashPattern(), (std::vector<double>{1, 1}));
}

TEST(GraphicsTest, CapsAtTheEndsAndOnDashes) {
  // A line from x 50 to 150 at y 100, width 20; probes beyond its end.
  struct Case {
    LineCap start, end;
    Color at45, at155, at155off7, at158off8;
  } cases[] = {
      {LineCap::Flat, LineCap::Flat, kWhite, kWhite, kWhite, kWhite},
      {LineCap::Square, LineCap::Square, kBlack, kBlack, kBlack, kBlack},
      {LineCap::Round, LineCap::Round, kBlack, kBlack, kBlack, kWhite},
      {LineCap::Triangle, LineCap::Triangle, kBlack, kBlack, kWhite, kWhite},
      {LineCap::Flat, LineCap::Square, kWhite, kBlack, kBlack, kBlack},
  };
  Path line;
  line.addLine({50, 100}, {150, 100});
  for (const auto& c : cases) {
    Pen pen(kBlack, 20);
    pen.setLineCap(c.start, c.end, DashCap::Flat);
    const Raster r = draw([&](Graphics& g) { g.drawPath(pen, line); });
    const std::string what = std::to_string(int(c.start)) + "/" + std::to_string(int(c.end));
    EXPECT_TRUE(colorNear(r.pixel(45, 100), c.at45)) << what;
    EXPECT_TRUE(colorNear(r.pixel(155, 100), c.at155)) << what;
    EXPECT_TRUE(colorNear(r.pixel(155, 107), c.at155off7)) << what;
    EXPECT_TRUE(colorNear(r.pixel(158, 108), c.at158off8)) << what;
  }

  // Square line caps with flat dash caps: the line's end is square, the dashes' ends are not.
  Pen dashed(kBlack, 20);
  dashed.setLineCap(LineCap::Square, LineCap::Square, DashCap::Flat);
  dashed.setDashPattern({2, 1});  // dash 50..90, gap 90..110, dash 110..150
  Raster r = draw([&](Graphics& g) { g.drawPath(dashed, line); });
  EXPECT_TRUE(colorNear(r.pixel(95, 100), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(155, 100), kBlack));
  // A line that ends in a gap gets no cap there.
  Path longer;
  longer.addLine({50, 100}, {160, 100});  // dashes 50..90, 110..150, gap from 150
  r = draw([&](Graphics& g) { g.drawPath(dashed, longer); });
  EXPECT_TRUE(colorNear(r.pixel(45, 100), kBlack));
  EXPECT_TRUE(colorNear(r.pixel(145, 100), kBlack));
  EXPECT_TRUE(colorNear(r.pixel(165, 100), kWhite));

  // A translucent pen: the added cap is not darker where it overlaps the line.
  Pen glass(Color{0x80000000}, 20);
  glass.setLineCap(LineCap::Flat, LineCap::Triangle, DashCap::Flat);
  r = draw([&](Graphics& g) { g.drawPath(glass, line); });
  EXPECT_TRUE(colorNear(r.pixel(149, 100), r.pixel(120, 100), 2));
  EXPECT_TRUE(colorNear(r.pixel(120, 100), Color{0xFF7F7F7F}, 2));
}

TEST(GraphicsTest, ZeroWidthPenDrawsAHairline) {
  Path line;
  line.addLine({0, 100.5}, {300, 100.5});
  const Raster r = draw([&](Graphics& g) { g.drawPath(Pen(kBlack, 0), line); });
  EXPECT_TRUE(colorNear(r.pixel(150, 100), kBlack));
  EXPECT_TRUE(colorNear(r.pixel(150, 98), kWhite));
}

TEST(GraphicsTest, ClipIntersectsStaysUnderLaterTransformsAndResets) {
  const Path all = rect(0, 0, 300, 300);
  Raster r = draw([&](Graphics& g) {
    g.intersectClip(Rect{50, 50, 150, 150});
    g.intersectClip(rect(100, 0, 200, 300));  // intersection: x 100..200, y 50..200
    g.fillPath(SolidBrush(kRed), all);
    g.resetClip();
    g.fillPath(SolidBrush(kBlue), rect(0, 250, 300, 50));
  });
  EXPECT_TRUE(colorNear(r.pixel(150, 100), kRed));
  EXPECT_TRUE(colorNear(r.pixel(75, 100), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(150, 225), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(10, 275), kBlue));  // after the reset: no clip

  // A clip set under a transform stays where it was set.
  r = draw([&](Graphics& g) {
    Matrix m;
    m.translate(100, 0);
    g.setTransform(m);
    g.intersectClip(Rect{0, 0, 50, 50});
    g.resetTransform();
    g.fillPath(SolidBrush(kRed), all);
  });
  EXPECT_TRUE(colorNear(r.pixel(125, 25), kRed));
  EXPECT_TRUE(colorNear(r.pixel(25, 25), kWhite));

  // An elliptical clip path.
  r = draw([&](Graphics& g) {
    Path e;
    e.addEllipse({0, 0, 300, 300});
    g.intersectClip(e);
    g.fillPath(SolidBrush(kRed), all);
  });
  EXPECT_TRUE(colorNear(r.pixel(150, 150), kRed));
  EXPECT_TRUE(colorNear(r.pixel(10, 10), kWhite));
}

TEST(GraphicsTest, RestoreBringsBackTransformClipAndDropsLaterStates) {
  const Path all = rect(0, 0, 300, 300);
  const Raster r = draw([&](Graphics& g) {
    g.intersectClip(Rect{0, 0, 150, 300});
    const auto outer = g.save();
    g.resetClip();
    Matrix m;
    m.translate(10, 10);
    g.setTransform(m);
    g.save();
    g.intersectClip(Rect{0, 0, 10, 10});
    g.restore(outer);
    EXPECT_TRUE(g.transform().isIdentity());
    g.restore(outer);  // already dropped: ignored
    g.fillPath(SolidBrush(kRed), all);
  });
  EXPECT_TRUE(colorNear(r.pixel(100, 200), kRed));  // the clip of before the save
  EXPECT_TRUE(colorNear(r.pixel(200, 200), kWhite));
}

// A clip of many segments is gathered into a group drawn through it when the drawing is meant for
// a PDF, and set plainly when it is meant for pixels: both show the same picture, for clips side
// by side, nested in one another, under a transform and with later drawing outside them.
TEST(GraphicsTest, AClipOfManySegmentsShowsTheSameDrawnForPixelsOrForAPdf) {
  Path polygon;  // sixteen sides, beyond the page at its corners
  std::vector<Point> corners;
  for (int i = 0; i < 16; ++i)
    corners.push_back({150 + 140 * std::cos(i * M_PI / 8), 150 + 140 * std::sin(i * M_PI / 8)});
  polygon.addPolygon(corners);
  const auto paint = [&](Graphics& g) {
    for (int i = 0; i < 3; ++i) {  // side by side
      const auto s = g.save();
      g.intersectClip(polygon);
      g.fillPath(SolidBrush(Color{0x80FF0000}), rect(i * 100, 0, 120, 300));
      g.restore(s);
    }
    std::vector<Graphics::StateToken> levels;
    for (int i = 0; i < 5; ++i) {  // nested, each turned and moved a little
      levels.push_back(g.save());
      Matrix m;
      m.translate(150, 150);
      m.rotate(7);
      m.translate(-150 + 8, -150);
      g.multiplyTransform(m);
      g.intersectClip(polygon);
      g.fillPath(SolidBrush(Color{0x400000FF}), rect(0, 0, 300, 300));
    }
    g.restore(levels.front());
    g.fillPath(SolidBrush(kGreen), rect(0, 0, 20, 20));  // outside every clip
  };
  const Raster forPixels = draw(paint);
  const Raster forPdf = draw([&](Graphics& g) {
    GlyphTextScope scope;
    paint(g);
  });
  ASSERT_EQ(forPixels.argb.size(), forPdf.argb.size());
  int differ = 0;
  for (int y = 0; y < forPdf.height; ++y)
    for (int x = 0; x < forPdf.width; ++x)
      if (!colorNear(forPixels.pixel(x, y), forPdf.pixel(x, y), 2)) ++differ;
  EXPECT_EQ(differ, 0);
  EXPECT_TRUE(colorNear(forPixels.pixel(10, 10), kGreen));
  EXPECT_TRUE(colorNear(forPixels.pixel(295, 295), kWhite));  // outside the polygon
  EXPECT_FALSE(colorNear(forPixels.pixel(150, 150), kWhite));
}

TEST(GraphicsTest, DegenerateTransformsNeverReachCairo) {
  test::LogCapture log;
  const Path all = rect(0, 0, 300, 300);
  const Raster r = draw([&](Graphics& g) {
    Matrix m;
    m.translate(5, 5);
    g.setTransform(m);
    EXPECT_FALSE(g.setTransform(Matrix(NAN, 0, 0, 1, 0, 0)));
    EXPECT_EQ(g.transform(), m);  // unchanged

    Matrix flat;
    flat.scale(0, 1);
    EXPECT_TRUE(g.setTransform(flat));  // kept: it collapses what is drawn under it
    g.fillPath(SolidBrush(kRed), all);
    g.intersectClip(Rect{0, 0, 300, 300});  // a clip under it is empty
    g.resetTransform();
    g.fillPath(SolidBrush(kBlue), all);  // clipped away entirely
    g.resetClip();
    g.fillPath(SolidBrush(kGreen), rect(0, 0, 100, 100));
    g.fillPath(SolidBrush(kGreen), Path());  // an empty path: nothing
  });
  EXPECT_TRUE(colorNear(r.pixel(50, 50), kGreen));
  EXPECT_TRUE(colorNear(r.pixel(200, 200), kWhite));
  EXPECT_EQ(log.warnings().size(), 1u);  // the NaN matrix; cairo reported no error
}

TEST(GraphicsTest, LinearGradientEndsAndWrapModes) {
  const Path all = rect(0, 0, 300, 300);
  struct Case {
    WrapMode wrap;
    Color at102, at198;
  } cases[] = {{WrapMode::TileFlipXY, kBlue, kRed}, {WrapMode::Tile, kRed, kBlue}};
  for (const auto& c : cases) {
    LinearGradientBrush b({0, 0}, {100, 0}, kRed, kBlue);
    b.setWrapMode(c.wrap);
    const Raster r = draw([&](Graphics& g) { g.fillPath(b, all); });
    EXPECT_TRUE(colorNear(r.pixel(1, 10), kRed, 8));
    EXPECT_TRUE(colorNear(r.pixel(98, 10), kBlue, 8));
    EXPECT_TRUE(colorNear(r.pixel(102, 10), c.at102, 8)) << int(c.wrap);
    EXPECT_TRUE(colorNear(r.pixel(198, 10), c.at198, 8)) << int(c.wrap);
  }
}

TEST(GraphicsTest, LinearGradientInterpolationColorsGammaAndTransform) {
  const Path all = rect(0, 0, 300, 300);
  // Flat up to 20 %, then the ramp to the end.
  LinearGradientBrush ramp({0, 0}, {100, 0}, kRed, kRed);
  ASSERT_TRUE(ramp.setInterpolationColors({{kRed, 0}, {kRed, 0.2}, {kBlue, 1.0}}));
  Raster r = draw([&](Graphics& g) { g.fillPath(ramp, all); });
  EXPECT_TRUE(colorNear(r.pixel(15, 10), kRed, 4));
  EXPECT_TRUE(colorNear(r.pixel(60, 10), Color{0xFF7F007F}, 8));

  // A ramp that leaves its ends free keeps its end colours up to each period's edge.
  LinearGradientBrush inner({0, 0}, {100, 0}, kRed, kBlue);
  ASSERT_TRUE(inner.setInterpolationColors({{kRed, 0.3}, {kBlue, 0.7}}));
  r = draw([&](Graphics& g) { g.fillPath(inner, all); });
  EXPECT_TRUE(colorNear(r.pixel(90, 10), kBlue, 4));
  EXPECT_TRUE(colorNear(r.pixel(110, 10), kRed, 4));

  // Half way from black to white: 128 without gamma correction, 186 with it.
  for (bool gamma : {false, true}) {
    LinearGradientBrush b({0, 0}, {300, 0}, kBlack, kWhite);
    b.setGammaCorrection(gamma);
    r = draw([&](Graphics& g) { g.fillPath(b, all); });
    EXPECT_NEAR(r.pixel(150, 10).red(), gamma ? 186 : 128, 6) << gamma;
  }

  // The brush transform turns the ramp downwards.
  LinearGradientBrush turned({0, 0}, {100, 0}, kRed, kBlue);
  turned.setWrapMode(WrapMode::Clamp);
  Matrix m;
  m.rotate(90);
  ASSERT_TRUE(turned.multiplyTransform(m, MatrixOrder::Append));
  r = draw([&](Graphics& g) { g.fillPath(turned, all); });
  EXPECT_TRUE(colorNear(r.pixel(200, 2), kRed, 12));
  EXPECT_TRUE(colorNear(r.pixel(200, 150), kBlue, 4));

  test::LogCapture log;
  Matrix singular(1, 1, 1, 1, 0, 0);
  EXPECT_FALSE(turned.setTransform(singular));
  EXPECT_FALSE(ramp.setInterpolationColors({}));
}

TEST(GraphicsTest, PathGradientOnAnEllipse) {
  const Path all = rect(0, 0, 300, 300);
  PathGradientBrush b({50, 50, 200, 100});  // centre (150, 100), radii 100 and 50
  b.setCenterColor(kRed);
  b.setSurroundColor(kBlue);
  Raster r = draw([&](Graphics& g) { g.fillPath(b, all); });
  EXPECT_TRUE(colorNear(r.pixel(150, 100), kRed, 6));
  EXPECT_TRUE(colorNear(r.pixel(246, 100), kBlue, 16));
  EXPECT_TRUE(colorNear(r.pixel(150, 53), kBlue, 24));
  EXPECT_TRUE(colorNear(r.pixel(270, 100), kWhite));  // nothing outside the ellipse
  EXPECT_TRUE(colorNear(r.pixel(60, 60), kWhite));

  // Positions run from the edge (0) to the centre (1): half way out is 0.5.
  ASSERT_TRUE(b.setInterpolationColors({{kBlue, 0}, {kGreen, 0.5}, {kRed, 1}}));
  r = draw([&](Graphics& g) { g.fillPath(b, all); });
  EXPECT_TRUE(colorNear(r.pixel(200, 100), kGreen, 12));
  EXPECT_TRUE(colorNear(r.pixel(150, 125), kGreen, 12));

  // A hard step keeps its sides: red inside half the radius, blue outside.
  ASSERT_TRUE(b.setInterpolationColors({{kBlue, 0}, {kBlue, 0.5}, {kRed, 0.5}, {kRed, 1}}));
  r = draw([&](Graphics& g) { g.fillPath(b, all); });
  EXPECT_TRUE(colorNear(r.pixel(195, 100), kRed, 4));
  EXPECT_TRUE(colorNear(r.pixel(205, 100), kBlue, 4));

  // An off-centre centre point keeps its colour there.
  ASSERT_TRUE(b.setCenterPoint({100, 100}));
  r = draw([&](Graphics& g) { g.fillPath(b, all); });
  EXPECT_TRUE(colorNear(r.pixel(100, 100), kRed, 12));
  test::LogCapture log;
  EXPECT_FALSE(b.setCenterPoint({10, 10}));  // outside the ellipse
}

TEST(GraphicsTest, TextureTilesStartAtTheBrushOrigin) {
  Recording pattern({0, 0, 100, 100});
  {
    Graphics g(pattern);
    g.fillPath(SolidBrush(kRed), rect(0, 0, 50, 50));
  }
  TextureBrush whole(pattern, {0, 0, 100, 100});
  Raster r = draw([&](Graphics& g) { g.fillPath(whole, rect(30, 30, 250, 250)); });
  EXPECT_TRUE(colorNear(r.pixel(40, 40), kRed));
  EXPECT_TRUE(colorNear(r.pixel(75, 75), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(140, 240), kRed));  // tiles every 100 units
  EXPECT_TRUE(colorNear(r.pixel(160, 160), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(20, 20), kWhite));  // outside the filled shape

  // A tile that starts inside the content.
  TextureBrush shifted(pattern, {25, 25, 100, 100});
  r = draw([&](Graphics& g) { g.fillPath(shifted, rect(0, 0, 300, 300)); });
  EXPECT_TRUE(colorNear(r.pixel(10, 10), kRed));
  EXPECT_TRUE(colorNear(r.pixel(40, 40), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(110, 110), kRed));

  test::LogCapture log;
  TextureBrush none(pattern, {0, 0, 0, 100});
  EXPECT_FALSE(none.isValid());
  r = draw([&](Graphics& g) { g.fillPath(none, rect(0, 0, 300, 300)); });
  EXPECT_TRUE(colorNear(r.pixel(10, 10), kWhite));
}

// Drawn for pixels, a long run of glyphs is filled a piece at a time; in a translucent colour
// its glyphs that overlap, across pieces too, are blended once, as one fill blends them.
TEST(GraphicsTest, ALongTranslucentRunOfGlyphsBlendsOnce) {
  GlyphFont font;
  const uint32_t square = font.addGlyph(rect(0, -1, 1, 1), 1);
  for (size_t count : {size_t{10}, size_t{1000}}) {
    SCOPED_TRACE(count);
    // Every glyph on the same square, then one more beside it.
    std::vector<GlyphPosition> run(count, GlyphPosition{square, {100, 100}, 1});
    run.push_back({square, {200, 100}, 1});
    Raster r = draw([&](Graphics& g) {
      g.fillGlyphs(font, Matrix(50, 0, 0, 50, 0, 0), run, "", Color{0x80FF0000});
    });
    EXPECT_TRUE(colorNear(r.pixel(125, 75), Color{0xFFFF7F7F}));
    EXPECT_TRUE(colorNear(r.pixel(225, 75), Color{0xFFFF7F7F}));
    EXPECT_TRUE(colorNear(r.pixel(175, 75), kWhite));
  }
}

TEST(GraphicsTest, AntialiasingIsOffUntilSwitchedOn) {
  Path tilted;
  const Point tri[] = {{0, 0}, {300, 100}, {0, 100}};
  tilted.addPolygon(tri);
  auto greys = [](const Raster& r) {
    int n = 0;
    for (uint32_t p : r.argb) n += (Color{p}.red() > 10 && Color{p}.red() < 245);
    return n;
  };
  EXPECT_EQ(greys(draw([&](Graphics& g) { g.fillPath(SolidBrush(kBlack), tilted); })), 0);
  EXPECT_GT(greys(draw([&](Graphics& g) {
              g.setAntialias(true);
              g.fillPath(SolidBrush(kBlack), tilted);
            })),
            100);
}

}  // namespace
}  // namespace vy::gfx

namespace vy::gfx {
namespace {

// The shape a test double of later code takes: it derives, records, and passes each call on.
class CallLog : public Graphics {
 public:
  using Graphics::Graphics;
  std::vector<std::string> calls;
  void fillPath(const Brush& brush, const Path& path) override {
    std::string what = "fill kind=" + std::to_string(int(brush.kind()));
    if (brush.kind() == BrushKind::Solid)
      what += " argb=" + std::to_string(static_cast<const SolidBrush&>(brush).color().argb);
    what += path.fillMode() == FillMode::Winding ? " winding" : " alternate";
    calls.push_back(what + " dx=" + std::to_string(int(transform().dx())));
    Graphics::fillPath(brush, path);
  }
  void drawPath(const Pen& pen, const Path& path) override {
    calls.push_back("stroke width=" + std::to_string(int(pen.width())) +
                    " dashes=" + std::to_string(pen.dashPattern().size()));
    Graphics::drawPath(pen, path);
  }
  using Graphics::intersectClip;
  void intersectClip(const Path& path) override {
    calls.push_back("clip figures=" + std::to_string(path.figureCount()));
    Graphics::intersectClip(path);
  }
};

TEST(GraphicsTest, ADerivedTestDoubleSeesEveryCallAndStillDraws) {
  Recording page({0, 0, 300, 300});
  std::vector<std::string> calls;
  {
    CallLog g(page);
    Matrix m;
    m.translate(20, 0);
    g.setTransform(m);
    g.intersectClip(Rect{0, 0, 100, 100});  // reaches the double as a path
    Path p(FillMode::Winding);
    p.addRectangle({0, 0, 300, 300});
    g.fillPath(SolidBrush(kRed), p);
    Pen pen(kBlack, 4);
    pen.setDashPattern({2, 1});
    g.drawPath(pen, p);
    calls = g.calls;
  }
  EXPECT_EQ(calls,
            (std::vector<std::string>{"clip figures=1", "fill kind=0 argb=4294901760 winding dx=20",
                                      "stroke width=4 dashes=2"}));
  const Raster r = test::render(page);
  EXPECT_TRUE(colorNear(r.pixel(50, 50), kRed));
  EXPECT_TRUE(colorNear(r.pixel(10, 50), kWhite));
}

}  // namespace
}  // namespace vy::gfx
