// The drawing layer charges each step to the thread's work meter before it takes it: by what
// the step holds (segments, stops, glyphs, pixels, the work a replayed recording holds), and a
// refused step draws nothing.

#include "WorkMeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Brush.h"
#include "GlyphFont.h"
#include "Graphics.h"
#include "Image.h"
#include "Output.h"
#include "Recording.h"
#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

using test::colorNear;
using test::kBlue;
using test::kRed;
using test::kWhite;

// A meter that lets steps through until `limit` units are spent, as a page's budget does: the
// step that reaches it is taken whole, every later one refused.
struct CountingMeter final : WorkMeter {
  int64_t limit = INT64_MAX;
  int64_t used = 0;
  std::vector<std::string> steps;
  bool charge(const char* what, int64_t units) override {
    if (used >= limit) return false;
    used += units;
    steps.push_back(what);
    return true;
  }
};

Path rectangle(const Rect& r) {
  Path p;
  p.addRectangle(r);
  return p;
}

// A path of `n` line segments after its start.
Path zigzag(int n) {
  std::vector<Point> points;
  for (int i = 0; i <= n; ++i) points.push_back({double(i % 50), double(i % 2 ? 10 : 0)});
  Path p;
  p.addLines(points);
  return p;
}

Path line(double length) {
  Path p;
  p.addLine({0, 5}, {length, 5});
  return p;
}

Pen dashed(double width, std::vector<double> pattern, DashCap cap) {
  Pen pen(kRed, width);
  pen.setDashPattern(std::move(pattern));
  pen.setDashCap(cap);
  pen.setLineJoin(LineJoin::Round);  // reaches half its width: no area to pay at these sizes
  return pen;
}

// A ramp of `n` stops, without gamma samples.
LinearGradientBrush ramp(int n) {
  LinearGradientBrush b({0, 0}, {100, 0}, kRed, kBlue);
  std::vector<ColorStop> stops;
  for (int i = 0; i < n; ++i) stops.push_back({i % 2 ? kRed : kBlue, double(i) / (n - 1)});
  b.setInterpolationColors(stops);
  b.setWrapMode(WrapMode::Clamp);
  return b;
}

Image picture(int width, int height) {
  return Image::fromPixels(width, height,
                           std::vector<uint32_t>(size_t(width) * size_t(height), 0xFF00FF00));
}

TEST(WorkMeterTest, EachStepIsChargedByWhatItHolds) {
  GlyphFont font;
  const uint32_t glyph = font.addGlyph(rectangle({0, -0.7, 0.5, 0.7}), 0.6);
  Recording block({0, 0, 10, 10});
  {
    Graphics g(block);
    g.fillPath(SolidBrush(kRed), rectangle({0, 0, 10, 10}));  // 1 + 4 / 8
  }
  ASSERT_EQ(block.work(), 1);
  struct Case {
    const char* name;
    std::function<void(Graphics&)> step;
    const char* what;
    int64_t units;
  } cases[] = {
      {"fill of 4 segments",
       [](Graphics& g) {
         g.fillPath(SolidBrush(kRed), rectangle({0, 0, 9, 9}));
       },
       "fill", 1},
      {"stroke of 401 segments", [](Graphics& g) { g.drawPath(Pen(kRed, 1), zigzag(400)); },
       "stroke", 51},
      // A dashed stroke adds its dashes: the line's length over the pattern's period (in pen
      // widths), one for each dash of the period; a unit for every four, every two round-capped.
      {"line of 960 dashed 2 on 1 off",
       [](Graphics& g) {
         g.drawPath(dashed(1, {2, 1}, DashCap::Flat), line(960));
       },
       "stroke", 1 + 320 / 4},
      {"the same, round-capped",
       [](Graphics& g) {
         g.drawPath(dashed(1, {2, 1}, DashCap::Round), line(960));
       },
       "stroke", 1 + 320 / 2},
      {"a pen twice as wide: half the dashes",
       [](Graphics& g) {
         g.drawPath(dashed(2, {1, 1}, DashCap::Flat), line(960));
       },
       "stroke", 1 + 240 / 4},
      {"an odd pattern, repeated",
       [](Graphics& g) {
         g.drawPath(dashed(1, {1, 2, 3}, DashCap::Flat), line(960));
       },
       "stroke", 1 + 240 / 4},
      {"a closed square of 4 x 20",
       [](Graphics& g) {
         g.drawPath(dashed(1, {1, 1}, DashCap::Flat), rectangle({0, 0, 20, 20}));
       },
       "stroke", 1 + 40 / 4},
      // Finer than a printer draws (a period of 1.2 pixels at 300 dpi): drawn solid.
      {"a pattern finer than a printer draws",
       [](Graphics& g) {
         g.drawPath(dashed(1, {0.5, 0.5}, DashCap::Round), line(960));
       },
       "stroke", 1},
      {"gradient of 400 stops",
       [](Graphics& g) {
         g.fillPath(ramp(400), rectangle({0, 0, 9, 9}));
       },
       "fill", 101},
      {"three glyphs",
       [&](Graphics& g) {
         const GlyphPosition run[] = {
             {glyph, {10, 50}, 1}, {glyph, {30, 50}, 1}, {glyph, {50, 50}, 1}};
         g.fillGlyphs(font, Matrix(20, 0, 0, 20, 0, 0), run, "abc", kRed);
       },
       "glyph", 3},
      {"picture of 200 x 100 pixels",
       [](Graphics& g) {
         g.drawImage(picture(200, 100), {0, 0, 20, 10});
       },
       "image", pixelUnits(20'000, false)},
      {"the same through a colour matrix",
       [](Graphics& g) {
         const ColorMatrix half = ColorMatrix::opacity(0.5);
         g.drawImage(picture(200, 100), {0, 0, 20, 10}, &half);
       },
       "image", pixelUnits(20'000, true)},
      {"a recording's first replay",
       [&](Graphics& g) {
         g.drawRecording(block, {0, 0, 10, 10});
       },
       "", 0},
      {"its second replay",
       [&](Graphics& g) {
         g.drawRecording(block, {0, 0, 10, 10});
       },
       "recording", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingMeter meter;
    WorkMeterScope scope(&meter);
    Recording target({0, 0, 1000, 100});
    {
      Graphics g(target);
      c.step(g);
    }
    EXPECT_EQ(meter.used, c.units);
    EXPECT_EQ(meter.steps.empty(), c.units == 0);
    for (const std::string& what : meter.steps) EXPECT_EQ(what, c.what);
    // The target holds what was drawn into it, a first replay included.
    EXPECT_EQ(target.work(), c.units > 0 ? c.units : block.work());
  }
}

// For a PDF, which writes a picture once however often it is drawn, the same decoded picture
// drawn again in the run costs its look-over (a unit and one per 2,048 pixels), not its pixels, and
// the PDF holds it once wherever it is placed (a picture stretched off whole pixels once got a
// padded copy at every drawing); through a colour matrix every drawing is a copy and pays in full.
// Glyphs shown as text cost a unit for every second one, counted on from run to run.
TEST(WorkMeterTest, ForAPdfAPictureIsChargedAndWrittenOnce) {
  uint32_t seed = 7;
  std::vector<uint32_t> noise(200 * 100);
  for (uint32_t& p : noise) p = 0xFF000000 | ((seed = seed * 1664525 + 1013904223) >> 8);
  GlyphFont font;
  const uint32_t glyph = font.addGlyph(rectangle({0, -0.7, 0.5, 0.7}), 0.6);
  const Image photo = Image::fromPixels(200, 100, noise);
  const auto pdfOf = [&](int draws, int copies, int64_t* used) {
    PrintRunScope run;  // each PDF a run of its own, which writes the picture again
    GlyphTextScope forPdf;
    CountingMeter meter;
    WorkMeterScope scope(&meter);
    Recording page({0, 0, 2100, 2970});
    {
      Graphics g(page);
      for (int i = 0; i < draws; ++i) g.drawImage(photo, {10.3 + i * 7.7, 20.6 + i, 51.1, 25.3});
      const ColorMatrix half = ColorMatrix::opacity(0.5);
      for (int i = 0; i < copies; ++i) g.drawImage(photo, {600.0 + i, 700, 50, 25}, &half);
    }
    *used = meter.used;
    const std::string pdf = testing::TempDir() + "pictures.pdf";
    const Recording* pages[] = {&page};
    EXPECT_TRUE(writePdf(pages, pdf));
    const auto size = std::filesystem::file_size(pdf);
    std::filesystem::remove(pdf);
    return int64_t(size);
  };
  int64_t once = 0, again = 0, copied = 0;
  const int64_t one = pdfOf(1, 0, &once);
  const int64_t twenty = pdfOf(20, 0, &again);
  pdfOf(1, 2, &copied);
  EXPECT_EQ(once, pixelUnits(20'000, false));
  EXPECT_EQ(again, once + 19 * redrawUnits(20'000));
  EXPECT_EQ(copied, once + 2 * pixelUnits(20'000, true));
  EXPECT_GT(one, 50'000);  // the noise does not compress away
  EXPECT_LT(twenty, one + 5'000) << one;

  const auto glyphUnits = [&](int n) {
    GlyphTextScope forPdf;
    CountingMeter meter;
    WorkMeterScope scope(&meter);
    Recording target({0, 0, 100, 100});
    Graphics g(target);
    std::vector<GlyphPosition> run(n, {glyph, {10, 50}, 1});
    for (int i = 0; i < 2; ++i)
      g.fillGlyphs(font, Matrix(20, 0, 0, 20, 0, 0), run, std::string(n, 'a'), kRed);
    return meter.used;
  };
  EXPECT_EQ(glyphUnits(10), 10);
  EXPECT_EQ(glyphUnits(1), 1);  // two runs of one glyph: one unit, however the count stood
}

// Fills with a texture brush replay its tile: the first is what recording the tile cost, every
// later one is charged what the tile holds; copies of the brush share that count.
TEST(WorkMeterTest, TextureFillsReplayTheirTile) {
  Recording tile({0, 0, 10, 10});
  {
    Graphics g(tile);
    g.drawPath(Pen(kRed, 1), zigzag(400));
  }
  ASSERT_EQ(tile.work(), 51);
  const TextureBrush tiles(tile, {0, 0, 10, 10});
  CountingMeter meter;
  WorkMeterScope scope(&meter);
  Recording target({0, 0, 100, 100});
  target.setRasterScale(0);  // the area a raster pays aside
  Graphics g(target);
  for (int i = 0; i < 3; ++i) {
    const TextureBrush copy = tiles;
    g.fillPath(copy, rectangle({0, 0, 20, 20}));
  }
  EXPECT_EQ(meter.used, 3 * 1 + 2 * 51);
}

// A raster renders a fill's tile whole, however little of it the fill shows: a 1 x 1 fill of a
// tile as large as the page costs the tile's area, a small tile's costs nothing of it.
TEST(WorkMeterTest, ATiledFillPaysItsTileArea) {
  auto fillCost = [](double side) {
    Recording tile({0, 0, side, side});
    {
      Graphics g(tile);
      g.fillPath(SolidBrush(kRed), rectangle({0, 0, side / 2, side / 2}));
    }
    CountingMeter meter;
    WorkMeterScope scope(&meter);
    Recording page({0, 0, 2100, 2970});  // a page in tenths of a millimetre, at 300 dpi
    Graphics g(page);
    g.fillPath(TextureBrush(tile, {0, 0, side, side}), rectangle({10, 10, 1, 1}));
    return meter.used;
  };
  EXPECT_EQ(fillCost(10), 1);
  // 2,000 x 2,000 tenths of a millimetre are 5.6 million pixels at 300 dpi.
  EXPECT_EQ(fillCost(2000),
            1 + areaUnits(2000.0 * 2000 * (300 / 254.0) * (300 / 254.0), 1) / kTileShare);
}

// A refused step draws nothing and adds nothing to its recording; a glyph outline that is
// refused is not copied. A step that reaches the limit is taken whole.
TEST(WorkMeterTest, RefusedStepsDrawNothing) {
  CountingMeter meter;
  meter.limit = 2;
  WorkMeterScope scope(&meter);
  Recording target({0, 0, 100, 100});
  {
    Graphics g(target);
    g.fillPath(SolidBrush(kRed), rectangle({0, 0, 40, 40}));
    g.fillPath(SolidBrush(kRed), rectangle({50, 0, 40, 40}));   // reaches the limit: taken
    g.fillPath(SolidBrush(kBlue), rectangle({0, 50, 40, 40}));  // refused
  }
  EXPECT_EQ(meter.used, 2);
  EXPECT_EQ(target.work(), 2);
  const Raster r = test::render(target);
  EXPECT_TRUE(colorNear(r.pixel(60, 20), kRed));
  EXPECT_TRUE(colorNear(r.pixel(20, 70), kWhite));

  Path text;
  EXPECT_FALSE(appendGlyphOutline(zigzag(1000), Matrix(), text));
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(meter.used, 2);
}

TEST(WorkMeterTest, ScopesNestAndANullScopeChargesNothing) {
  CountingMeter outer, inner;
  Path text;
  {
    WorkMeterScope a(&outer);
    EXPECT_TRUE(appendGlyphOutline(zigzag(40), Matrix(), text));  // 1 + 41 / 8
    {
      WorkMeterScope b(&inner);
      EXPECT_TRUE(appendGlyphOutline(zigzag(40), Matrix(), text));
      WorkMeterScope none(nullptr);
      EXPECT_TRUE(appendGlyphOutline(zigzag(40), Matrix(), text));
    }
    EXPECT_TRUE(chargeWork("glyph", 5));
  }
  EXPECT_TRUE(chargeWork("glyph", 5));  // no meter: nothing refused, nothing counted
  EXPECT_EQ(outer.used, 6 + 5);
  EXPECT_EQ(inner.used, 6);
  EXPECT_EQ(text.segmentCount(), 3 * 41);
}

}  // namespace
}  // namespace vy::gfx
