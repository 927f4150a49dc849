#include "Recording.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <tuple>

#include "Graphics.h"
#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

using test::colorNear;
using test::kBlue;
using test::kRed;
using test::kWhite;

void fill(Recording& r, Color c, const Rect& area) {
  Graphics g(r);
  Path p;
  p.addRectangle(area);
  g.fillPath(SolidBrush(c), p);
}

TEST(RecordingTest, FrameMapsOntoTheDestinationAndCutsTheRest) {
  Recording block({0, 0, 100, 50});
  {
    Graphics g(block);
    Path all, circle;
    all.addRectangle({0, 0, 100, 50});
    circle.addEllipse({80, 5, 40, 40});  // reaches beyond the frame's right edge
    g.fillPath(SolidBrush(kRed), all);
    g.fillPath(SolidBrush(kBlue), circle);
  }
  Recording page({0, 0, 300, 300});
  {
    Graphics g(page);
    g.drawRecording(block, {50, 100, 200, 100});  // scaled by 2
  }
  const Raster r = test::render(page);
  EXPECT_TRUE(colorNear(r.pixel(52, 102), kRed));
  EXPECT_TRUE(colorNear(r.pixel(248, 198), kRed));
  EXPECT_TRUE(colorNear(r.pixel(245, 150), kBlue));
  EXPECT_TRUE(colorNear(r.pixel(255, 150), kWhite));  // the circle beyond the frame is cut
  EXPECT_TRUE(colorNear(r.pixel(48, 150), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(150, 202), kWhite));
}

TEST(RecordingTest, FrameOriginAndMirroredDestination) {
  Recording block({1000, 1000, 100, 100});
  fill(block, kRed, {1000, 1000, 50, 100});  // left half
  Recording page({0, 0, 300, 100});
  {
    Graphics g(page);
    g.drawRecording(block, {0, 0, 100, 100});
    g.drawRecording(block, {300, 0, -100, 100});  // mirrored: red on the right
  }
  const Raster r = test::render(page);
  EXPECT_TRUE(colorNear(r.pixel(25, 50), kRed));
  EXPECT_TRUE(colorNear(r.pixel(75, 50), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(225, 50), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(275, 50), kRed));
}

TEST(RecordingTest, RecordingsNest) {
  Recording inner({0, 0, 10, 10});
  fill(inner, kRed, {0, 0, 5, 5});
  Recording middle({0, 0, 100, 100});
  {
    Graphics g(middle);
    g.drawRecording(inner, {0, 0, 100, 100});
  }
  Recording page({0, 0, 300, 300});
  {
    Graphics g(page);
    Matrix m;
    m.translate(100, 100);
    g.setTransform(m);
    g.drawRecording(middle, {0, 0, 100, 100});
  }
  const Raster r = test::render(page);
  EXPECT_TRUE(colorNear(r.pixel(101, 101), kRed));
  EXPECT_TRUE(colorNear(r.pixel(149, 149), kRed));
  EXPECT_TRUE(colorNear(r.pixel(151, 151), kWhite));
  EXPECT_TRUE(colorNear(r.pixel(99, 99), kWhite));
}

// A block in units of 1/96 inch on a page in tenths of a millimetre, rastered at 254 and at
// 96 dpi: edges land where the scales put them, to the pixel, however deep the nesting.
TEST(RecordingTest, ScaledNestedRecordingsRasterWhereTheScaleSays) {
  constexpr double k = 254.0 / 96.0;  // block units per page unit
  Recording block({0, 0, 1000 * k, 1000 * k});
  fill(block, kRed, {100 * k, 700 * k, 800 * k, 200 * k});
  Recording page({0, 0, 1000, 1000});
  {
    Graphics g(page);
    g.drawRecording(block, {0, 0, 1000, 1000});
  }
  const Raster r = test::render(page);
  // Red from 100 to 900 across and from 700 to 900 down (pixel centres at n + 0.5).
  for (auto [x, y, red] : {std::tuple{100, 800, true},
                           {99, 800, false},
                           {899, 800, true},
                           {900, 800, false},
                           {500, 700, true},
                           {500, 699, false},
                           {500, 899, true},
                           {500, 900, false}})
    EXPECT_TRUE(colorNear(r.pixel(x, y), red ? kRed : kWhite)) << x << "," << y;
  // At 96 dpi: from 37.80 to 340.16 across and from 264.57 to 340.16 down.
  const Raster small = rasterize(page, 96.0);
  for (auto [x, y, red] : {std::tuple{38, 300, true},
                           {37, 300, false},
                           {339, 300, true},
                           {340, 300, false},
                           {100, 265, true},
                           {100, 264, false},
                           {100, 339, true},
                           {100, 340, false}})
    EXPECT_TRUE(colorNear(small.pixel(x, y), red ? kRed : kWhite)) << x << "," << y << " at 96";
}

TEST(RecordingTest, RefusedFramesAndSelfDrawingDrawNothing) {
  test::LogCapture log;
  for (const Rect& frame :
       {Rect{0, 0, 0, 10}, Rect{0, 0, 10, -1}, Rect{0, 0, NAN, 10}, Rect{INFINITY, 0, 10, 10}}) {
    Recording bad(frame);
    EXPECT_FALSE(bad.isValid());
    Graphics g(bad);
    EXPECT_FALSE(g.isValid());
    Path p;
    p.addRectangle({0, 0, 5, 5});
    g.fillPath(SolidBrush(kRed), p);  // nothing, no crash

    Recording page({0, 0, 10, 10});
    {
      Graphics pg(page);
      pg.drawRecording(bad, {0, 0, 10, 10});
      pg.drawRecording(page, {0, 0, 10, 10});  // into itself
    }
    EXPECT_TRUE(colorNear(test::render(page).pixel(2, 2), kWhite));
  }
  EXPECT_GE(log.warnings().size(), 4u * 4u);

  // Destinations whose mapping cairo could not invert are refused; drawing goes on after them.
  Recording block({0, 0, 10, 10});
  fill(block, kRed, {0, 0, 10, 10});
  Recording page({0, 0, 10, 10});
  {
    Graphics g(page);
    g.drawRecording(block, {0, 0, 1e-300, 10});
    g.drawRecording(block, {0, 0, 1e300, 1e300});
    g.drawImage(Image::fromPixels(1, 1, std::vector<uint32_t>{kRed.argb}), {0, 0, 10, 1e-300});
    g.drawRecording(block, {0, 0, 5, 5});
    EXPECT_EQ(cairo_status(g.cairoContext()), CAIRO_STATUS_SUCCESS);
  }
  const Raster r = test::render(page);
  EXPECT_TRUE(colorNear(r.pixel(2, 2), kRed));
  EXPECT_TRUE(colorNear(r.pixel(7, 7), kWhite));
}

// The spooler draws on a context of its own: the graphics works under that context's matrix
// and clip, and leaves the context as it found it.
TEST(RecordingTest, GraphicsOnABorrowedContext) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 2, 2);
  cairo_rectangle(cr, 0, 0, 50, 100);
  cairo_clip(cr);
  Recording block({0, 0, 100, 100});
  fill(block, kRed, {0, 0, 100, 100});
  {
    Graphics g(cr);
    g.intersectClip(Rect{0, 0, 100, 25});
    g.resetClip();  // back to the owner's clip, not beyond it
    g.drawRecording(block, {0, 0, 100, 100});
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  EXPECT_EQ(m.xx, 2);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  EXPECT_EQ(px[150 * stride + 90], 0xFFFF0000u);   // scaled by the owner's matrix
  EXPECT_EQ(px[150 * stride + 110], 0xFFFFFFFFu);  // the owner's clip holds
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace vy::gfx
