// PDF and PNG output read back by other programs' decoders: pdftoppm for the PDF, gdk-pixbuf
// for the PNG.

#include "Output.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Graphics.h"
#include "support/GfxTestSupport.h"

extern char** environ;

namespace vy::gfx {
namespace {

using test::colorNear;
using test::kBlue;
using test::kRed;
using test::kWhite;

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A binary PPM (P6, maxval 255) as pdftoppm writes it.
Raster readPpm(const std::filesystem::path& path) {
  Raster r;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  r.argb.resize(size_t(r.width) * r.height);
  for (auto& p : r.argb) {
    unsigned char rgb[3];
    in.read(reinterpret_cast<char*>(rgb), 3);
    p = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  }
  return in ? r : Raster{};
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vy-gfx-output-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// A page of w x h units with a coloured square of 100 units at (x, y).
Recording page(double w, double h, Color c, double x, double y) {
  Recording r({0, 0, w, h});
  Graphics g(r);
  Path p;
  p.addRectangle({x, y, 100, 100});
  g.fillPath(SolidBrush(c), p);
  return r;
}

TEST_F(OutputTest, PdfPagesHaveTheirFrameSizeInTenthsOfAMillimetre) {
  test::LogCapture log;
  const Recording first = page(500, 300, kRed, 50, 50);
  const Recording second = page(300, 500, kBlue, 150, 350);
  const Recording invalid({0, 0, 0, 0});
  const Recording* pages[] = {&first, &invalid, &second};
  const auto pdf = dir_ / "out.pdf";
  ASSERT_TRUE(writePdf(pages, pdf));
  EXPECT_EQ(log.warnings().size(), 2u);  // the refused frame and the skipped page

  ASSERT_TRUE(run({"pdftoppm", "-r", "254", pdf.string(), (dir_ / "p").string()}));
  const Raster p1 = readPpm(dir_ / "p-1.ppm");
  const Raster p2 = readPpm(dir_ / "p-2.ppm");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "p-3.ppm"));
  ASSERT_EQ(p1.width, 500);
  ASSERT_EQ(p1.height, 300);
  ASSERT_EQ(p2.width, 300);
  ASSERT_EQ(p2.height, 500);
  EXPECT_TRUE(colorNear(p1.pixel(55, 55), kRed));
  EXPECT_TRUE(colorNear(p1.pixel(145, 145), kRed));
  EXPECT_TRUE(colorNear(p1.pixel(155, 100), kWhite));
  EXPECT_TRUE(colorNear(p2.pixel(200, 400), kBlue));
  EXPECT_TRUE(colorNear(p2.pixel(100, 400), kWhite));
}

// What prints is what the preview shows: a page with a nested block, a texture, and both
// gradients, through the PDF and pdftoppm, against the layer's own raster.
TEST_F(OutputTest, PdfMatchesTheRasterForNestedRecordingsTexturesAndGradients) {
  Recording tile({0, 0, 40, 40});
  {
    Graphics g(tile);
    Path p;
    p.addRectangle({0, 0, 20, 20});
    g.fillPath(SolidBrush(kBlue), p);
  }
  Recording block({0, 0, 100, 100});
  {
    Graphics g(block);
    Path p;
    p.addEllipse({0, 0, 100, 100});
    g.fillPath(SolidBrush(kRed), p);
    g.fillPath(SolidBrush(kRed), p);
  }
  Recording pg({0, 0, 400, 400});
  {
    Graphics g(pg);
    g.drawRecording(block, {0, 0, 200, 200});
    Path area;
    area.addRectangle({200, 0, 200, 200});
    g.fillPath(TextureBrush(tile, {0, 0, 40, 40}), area);
    LinearGradientBrush linear({0, 0}, {50, 0}, kRed, kBlue);
    linear.setWrapMode(WrapMode::TileFlipXY);
    linear.setGammaCorrection(true);
    Path band;
    band.addRectangle({0, 200, 200, 200});
    g.fillPath(linear, band);
    PathGradientBrush radial({200, 200, 200, 200});
    radial.setCenterColor(kRed);
    radial.setSurroundColor(kBlue);
    Path all;
    all.addRectangle({200, 200, 200, 200});
    g.fillPath(radial, all);
  }
  const Recording* pages[] = {&pg};
  ASSERT_TRUE(writePdf(pages, dir_ / "mixed.pdf"));
  ASSERT_TRUE(run({"pdftoppm", "-r", "254", (dir_ / "mixed.pdf").string(), (dir_ / "m").string()}));
  const Raster printed = readPpm(dir_ / "m-1.ppm");
  const Raster preview = rasterize(pg, 254);
  ASSERT_NEAR(printed.width, 400, 1);  // pdftoppm may round the page up by a pixel
  ASSERT_EQ(preview.width, 400);
  const Point probes[] = {{100, 100}, {10, 10},   {190, 100}, {210, 10},  {230, 10},
                          {210, 30},  {330, 170}, {10, 250},  {25, 250},  {60, 250},
                          {120, 300}, {300, 300}, {350, 300}, {300, 390}, {210, 210}};
  for (Point p : probes) {
    EXPECT_TRUE(colorNear(printed.pixel(int(p.x), int(p.y)), preview.pixel(int(p.x), int(p.y)), 24))
        << p.x << "," << p.y;
  }
  EXPECT_TRUE(colorNear(printed.pixel(230, 30), kWhite));
  EXPECT_TRUE(colorNear(printed.pixel(250, 50), kBlue));
}

TEST_F(OutputTest, PdfWithoutPagesOrUnwritableIsRefused) {
  test::LogCapture log;
  const Recording invalid({0, 0, 0, 0});
  const Recording* none[] = {&invalid};
  EXPECT_FALSE(writePdf(none, dir_ / "none.pdf"));
  EXPECT_FALSE(writePdf({}, dir_ / "empty.pdf"));
  const Recording good = page(200, 200, kRed, 0, 0);
  const Recording* one[] = {&good};
  EXPECT_FALSE(writePdf(one, dir_ / "no-such-folder" / "x.pdf"));
}

TEST_F(OutputTest, PngAtAnyDpi) {
  const Recording p = page(500, 300, kRed, 50, 50);
  const auto png = dir_ / "p.png";
  ASSERT_TRUE(writePng(p, png, 127));  // half of 254: half the pixels
  const Image img = Image::fromFile(png);
  ASSERT_EQ(img.width(), 250);
  ASSERT_EQ(img.height(), 150);
  EXPECT_TRUE(colorNear(img.pixel(30, 30), kRed));
  EXPECT_TRUE(colorNear(img.pixel(80, 30), kWhite));

  test::LogCapture log;
  EXPECT_FALSE(writePng(p, dir_ / "x.png", 0));
  EXPECT_FALSE(writePng(p, dir_ / "x.png", NAN));
  EXPECT_FALSE(writePng(p, dir_ / "x.png", 1e9));  // a raster beyond the cap
  EXPECT_TRUE(rasterize(p, -1).isEmpty());
}

TEST_F(OutputTest, RegionOfAScaledPictureIsThatPartOfTheRaster) {
  const Recording p = page(500, 300, kRed, 50, 50);
  // 250 x 150 pixels is the picture at 127 dpi: any region is those pixels of the raster.
  const Raster whole = rasterize(p, 127);
  const Raster part = rasterizeRegion(p, 250, 150, {20, 10, 40, 30});
  ASSERT_EQ(part.width, 40);
  ASSERT_EQ(part.height, 30);
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) ASSERT_EQ(part.pixel(x, y), whole.pixel(x + 20, y + 10));
  // Each direction is scaled on its own: at twice the width the square spans x 50 to 150 and
  // still y 25 to 75.
  const Raster wide = rasterizeRegion(p, 500, 150, {0, 0, 500, 150});
  EXPECT_TRUE(colorNear(wide.pixel(55, 40), kRed));
  EXPECT_TRUE(colorNear(wide.pixel(145, 40), kRed));
  EXPECT_TRUE(colorNear(wide.pixel(155, 40), kWhite));
  EXPECT_TRUE(colorNear(wide.pixel(100, 20), kWhite));

  test::LogCapture log;
  EXPECT_TRUE(rasterizeRegion(p, 250, 150, {240, 0, 20, 10}).isEmpty());  // beyond the right
  EXPECT_TRUE(rasterizeRegion(p, 0, 150, {0, 0, 1, 1}).isEmpty());
  EXPECT_TRUE(rasterizeRegion(p, NAN, 150, {0, 0, 1, 1}).isEmpty());
  EXPECT_TRUE(rasterizeRegion(p, 250, 150, {0, 0, 0, 10}).isEmpty());
}

}  // namespace
}  // namespace vy::gfx
