// End to end through the render tool: plain SVG fixtures that mean the same in SVG and here
// (polygons filled even-odd, paths nonzero, joins within the miter limit of 3; IPA text),
// rendered by our engine and by rsvg-convert, and our PDF rastered by pdftoppm against our
// PNG.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Image.h"
#include "RequiredTools.h"
#include "RunProgram.h"
#include "support/PdfFonts.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

bool haveTool(const char* name) {
  return test::run({"sh", "-c", std::string("command -v ") + name}) == 0;
}

struct Rgb {
  int r, g, b;
};

// The pixel over white.
Rgb overWhite(const gfx::Image& image, int x, int y) {
  gfx::Color c = image.pixel(x, y);
  auto blend = [&](int v) { return (v * c.alpha() + 255 * (255 - c.alpha()) + 127) / 255; };
  return {blend(c.red()), blend(c.green()), blend(c.blue())};
}

int difference(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool isWhite(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }

struct Comparison {
  long pixels = 0;  // the drawing's area
  long off = 0;     // pixels beyond the tolerance
  int worst = 0;
  double mean = 0;  // mean of the largest channel difference
};

// Compares two images over the drawing's own area: the smallest box, within width x height at
// their top left, that holds every pixel that is not white in either. Over the whole page a
// tenth of a small drawing could be wrong and still be a small share of the page.
Comparison compare(const gfx::Image& a, const gfx::Image& b, int width, int height, int tolerance) {
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (isWhite(overWhite(a, x, y)) && isWhite(overWhite(b, x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  Comparison c;
  double sum = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      int d = difference(overWhite(a, x, y), overWhite(b, x, y));
      sum += d;
      c.worst = std::max(c.worst, d);
      if (d > tolerance) ++c.off;
      ++c.pixels;
    }
  }
  if (c.pixels > 0) c.mean = sum / c.pixels;
  return c;
}

// Edges differ by a shade or a fraction of a pixel between two rasterisers (a block drawn
// scaled into an image is sampled from its own recording); a shape out of place, a wrong fill
// rule or a lost hole shows as thousands of pixels far off. Both limits are shares of the
// drawing's area.
constexpr int kTolerance = 40;
constexpr double kOffShare = 0.008;
constexpr double kMeanLimit = 1.0;

class RenderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_REQUIRE(haveTool("rsvg-convert") && haveTool("pdftoppm"),
               "rsvg-convert or pdftoppm missing (librsvg2-bin, poppler-utils)");
    char pattern[] = "/tmp/vyrenderXXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }
  std::string folder;
};

TEST_P(RenderTest, AgreesWithRsvgAndItsOwnPdf) {
  const std::string fixture = std::string(VY_TEST_DATA_DIR) + "/render/" + GetParam() + ".svg";
  ASSERT_EQ(test::run({VY_RENDER_TOOL, fixture, "--png", folder + "/ours", "--dpi", "254", "--pdf",
                       folder + "/ours.pdf"}),
            0);
  ASSERT_EQ(
      test::run({"rsvg-convert", "-d", "254", "-p", "254", fixture, "-o", folder + "/rsvg.png"}),
      0);
  // 254 dpi; the page size in points is not a whole number, so the pixels are named.
  ASSERT_EQ(test::run({"pdftoppm", "-scale-to-x", "2100", "-scale-to-y", "2970", "-png",
                       "-singlefile", folder + "/ours.pdf", folder + "/pdf"}),
            0);
  gfx::Image ours = gfx::Image::fromFile(folder + "/ours-1.png");
  gfx::Image rsvg = gfx::Image::fromFile(folder + "/rsvg.png");
  gfx::Image pdf = gfx::Image::fromFile(folder + "/pdf.png");
  // The fixture is 100 mm x 50 mm; its width in millimetres is no paper size of the document's,
  // so the page is A4 with the drawing at its top left.
  ASSERT_EQ(ours.width(), 2100);
  ASSERT_EQ(ours.height(), 2970);
  ASSERT_EQ(rsvg.width(), 1000);
  ASSERT_EQ(rsvg.height(), 500);
  ASSERT_EQ(pdf.width(), 2100);
  ASSERT_EQ(pdf.height(), 2970);

  Comparison withRsvg = compare(ours, rsvg, 1000, 500, kTolerance);
  ASSERT_GT(withRsvg.pixels, 0) << "nothing drawn";
  EXPECT_LE(withRsvg.off, withRsvg.pixels * kOffShare)
      << "worst " << withRsvg.worst << ", mean " << withRsvg.mean;
  EXPECT_LT(withRsvg.mean, kMeanLimit) << "worst " << withRsvg.worst;

  Comparison withPdf = compare(ours, pdf, 2100, 2970, kTolerance);
  ASSERT_GT(withPdf.pixels, 0) << "nothing drawn";
  EXPECT_LE(withPdf.off, withPdf.pixels * kOffShare)
      << "worst " << withPdf.worst << ", mean " << withPdf.mean;
  EXPECT_LT(withPdf.mean, kMeanLimit) << "worst " << withPdf.worst;

  // Nothing of the drawing strays beyond its block.
  for (int y = 0; y < 2970; y += 7)
    for (int x = (y < 500 ? 1000 : 0); x < 2100; x += 7)
      ASSERT_EQ(ours.pixel(x, y).argb, 0xFFFFFFFFu) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderTest, ::testing::Values("shapes", "paths", "groups"));

// Text: glyph edges differ by a shade between the two rasterisers (rsvg hints its outlines),
// so the test compares where the ink lies. The fixture's lines of IPA text (no kerning pairs)
// are cut into windows 100 pixels wide; in each, the column profile of our rendering must
// match rsvg's within half a pixel at 96 dpi (1.32 pixels at 254 dpi), and so must the row
// profile of each line, with the same amount of ink.
double inkAt(const gfx::Image& image, int x, int y) {
  Rgb c = overWhite(image, x, y);
  return 255.0 * 3 - c.r - c.g - c.b;
}

// The sub-pixel shift that best lays profile b over profile a (b's window is `margin` wider
// on each side), from the squared differences at the best whole shift and its neighbours.
double bestShift(const std::vector<double>& a, const std::vector<double>& b, int margin) {
  auto error = [&](int s) {
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i)
      e += (a[i] - b[i + margin + s]) * (a[i] - b[i + margin + s]);
    return e;
  };
  int best = 0;
  for (int s = -margin + 1; s < margin; ++s)
    if (error(s) < error(best)) best = s;
  const double l = error(best - 1), m = error(best), r = error(best + 1);
  const double curvature = l - 2 * m + r;
  return best + (curvature > 0 ? (l - r) / (2 * curvature) : 0);
}

TEST_F(RenderTest, TextGlyphsLieWhereRsvgPutsThem) {
  const std::string fixture = std::string(VY_TEST_DATA_DIR) + "/render/text.svg";
  ASSERT_EQ(test::run({VY_RENDER_TOOL, fixture, "--png", folder + "/ours", "--dpi", "254", "--pdf",
                       folder + "/ours.pdf"}),
            0);
  ASSERT_EQ(
      test::run({"rsvg-convert", "-d", "254", "-p", "254", fixture, "-o", folder + "/rsvg.png"}),
      0);
  gfx::Image ours = gfx::Image::fromFile(folder + "/ours-1.png");
  gfx::Image rsvg = gfx::Image::fromFile(folder + "/rsvg.png");
  ASSERT_EQ(rsvg.width(), 1000);
  constexpr double kHalfPixelAt96 = 254.0 / 96 / 2;
  constexpr int kMargin = 6;
  const int lines[][2] = {{0, 100}, {100, 170}, {170, 240}, {240, 300}, {300, 360}, {360, 500}};
  int windows = 0;
  for (const auto& [y0, y1] : lines) {
    SCOPED_TRACE("rows " + std::to_string(y0) + "-" + std::to_string(y1));
    std::vector<double> rowsOurs, rowsRsvg(kMargin, 0.0);
    for (int y = y0; y < y1; ++y) {
      double a = 0, b = 0;
      for (int x = 0; x < 1000; ++x) {
        a += inkAt(ours, x, y);
        b += inkAt(rsvg, x, y);
      }
      rowsOurs.push_back(a);
      rowsRsvg.push_back(b);
    }
    rowsRsvg.insert(rowsRsvg.end(), kMargin, 0.0);
    EXPECT_LE(std::abs(bestShift(rowsOurs, rowsRsvg, kMargin)), kHalfPixelAt96);
    for (int x0 = kMargin; x0 + 100 + kMargin <= 1000; x0 += 100) {
      std::vector<double> a, b;
      for (int x = x0 - kMargin; x < x0 + 100 + kMargin; ++x) {
        double columnOurs = 0, columnRsvg = 0;
        for (int y = y0; y < y1; ++y) {
          columnOurs += inkAt(ours, x, y);
          columnRsvg += inkAt(rsvg, x, y);
        }
        if (x >= x0 && x < x0 + 100) a.push_back(columnOurs);
        b.push_back(columnRsvg);
      }
      double inkOurs = 0, inkRsvg = 0;
      for (double v : a) inkOurs += v;
      for (int i = kMargin; i < 100 + kMargin; ++i) inkRsvg += b[i];
      if (inkRsvg < 255 * 3 * 200) continue;  // (nearly) empty window
      ++windows;
      EXPECT_NEAR(inkOurs, inkRsvg, inkRsvg * 0.03) << "ink at x " << x0;
      EXPECT_LE(std::abs(bestShift(a, b, kMargin)), kHalfPixelAt96) << "at x " << x0;
    }
  }
  EXPECT_GE(windows, 25);

  // The PDF holds our own outlines only: as Type 3 fonts, no font of the system.
  test::expectOnlyType3Fonts(folder + "/ours.pdf");
}

// Text areas: the page of a horizontal and a vertical area draws what the same lines placed
// by hand as text elements draw (rsvg knows no text areas); the horizontal area's third and
// fourth lines fall below its rectangle and leave no ink.
TEST_F(RenderTest, TextAreasDrawTheirLinesAsTextDoes) {
  const std::string data = std::string(VY_TEST_DATA_DIR) + "/render/";
  ASSERT_EQ(test::run({VY_RENDER_TOOL, data + "textarea.svg", "--png", folder + "/area", "--dpi",
                       "254", "--pdf", folder + "/area.pdf"}),
            0);
  ASSERT_EQ(test::run({VY_RENDER_TOOL, data + "textarea-lines.svg", "--png", folder + "/lines",
                       "--dpi", "254"}),
            0);
  gfx::Image area = gfx::Image::fromFile(folder + "/area-1.png");
  gfx::Image lines = gfx::Image::fromFile(folder + "/lines-1.png");
  ASSERT_EQ(area.width(), 2100);
  ASSERT_EQ(lines.width(), 2100);
  Comparison c = compare(area, lines, 1000, 500, kTolerance);
  EXPECT_LE(c.off, c.pixels * kOffShare) << "worst " << c.worst << ", mean " << c.mean;
  EXPECT_LT(c.mean, kMeanLimit) << "worst " << c.worst;

  // Ink rows of the horizontal area (left of x 600): two lines, baselines at 150 and 250.
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < 2970; ++y) {
    bool ink = false;
    for (int x = 0; x < 600 && !ink; ++x) ink = inkAt(area, x, y) > 0;
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
    else bands.emplace_back(y, y);
  }
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_GT(bands[0].first, 50);
  EXPECT_LE(bands[0].second, 150 + 5);
  EXPECT_GT(bands[1].first, 150 + 5);
  EXPECT_LE(bands[1].second, 250 + 25);

  // Our own outlines only in the PDF.
  test::expectOnlyType3Fonts(folder + "/area.pdf");
}

}  // namespace
}  // namespace vy
