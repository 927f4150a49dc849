// PDF and PNG output read back by other programs' decoders: pdftoppm for the PDF, gdk-pixbuf
// for the PNG.

#include "Output.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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

// Pages go into the file as they are added: each recording is gone before the next one is
// made, and the file holds them all in order.
TEST_F(OutputTest, PdfDocumentTakesPagesOneAtATime) {
  const auto pdf = dir_ / "stream.pdf";
  {
    PdfDocument doc(pdf.string());
    const Color colours[] = {kRed, kBlue, kRed};
    for (int i = 0; i < 3; ++i) {
      auto r = std::make_unique<Recording>(page(300 + 100 * i, 300, colours[i], 50, 50));
      EXPECT_TRUE(doc.addPage(*r));
    }
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_TRUE(doc.finish());
    EXPECT_FALSE(doc.addPage(page(100, 100, kRed, 0, 0)));  // the file is complete
  }
  ASSERT_TRUE(run({"pdftoppm", "-r", "254", pdf.string(), (dir_ / "s").string()}));
  for (int i = 0; i < 3; ++i) {
    const Raster r = readPpm(dir_ / ("s-" + std::to_string(i + 1) + ".ppm"));
    EXPECT_NEAR(r.width, 300 + 100 * i, 1);
    EXPECT_TRUE(colorNear(r.pixel(100, 100), i == 1 ? kBlue : kRed)) << i;
  }
  test::LogCapture log;
  EXPECT_FALSE(PdfDocument((dir_ / "none.pdf").string()).finish());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.pdf"));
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

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A stroke whose miter is cut makes a sub-drawing (a form) of its own only when
// its pen is translucent; an opaque pen draws straight onto the page.
TEST_F(OutputTest, OnlyATranslucentStrokeWithCutMitersIsGrouped) {
  auto forms = [&](Color color, LineJoin join, const char* name) {
    Recording r({0, 0, 300, 200});
    {
      Graphics g(r);
      Path p;
      const Point zigzag[] = {{20, 180}, {150, 50}, {280, 180}};
      p.addLines(zigzag);
      Pen pen(color, 20);
      pen.setLineJoin(join);
      pen.setMiterLimit(1.2);
      g.drawPath(pen, p);
    }
    const Recording* pages[] = {&r};
    const auto pdf = dir_ / name;
    EXPECT_TRUE(writePdf(pages, pdf));
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return count(text, "/Subtype /Form");
  };
  const size_t plain = forms(Color{0xFF000000}, LineJoin::Bevel, "plain.pdf");
  EXPECT_EQ(forms(Color{0xFF000000}, LineJoin::Miter, "opaque.pdf"), plain);
  EXPECT_GT(forms(Color{0x80000000}, LineJoin::Miter, "translucent.pdf"), plain);
}

// A JPEG keeps its own bytes in the PDF, once for all the pages that draw it, whether it was
// decoded from memory or from a file; the printed colours are the picture's.
TEST_F(OutputTest, AJpegIsWrittenOnceAsItsOwnBytes) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 32);
  gdk_pixbuf_fill(pixbuf, 0x2060C0FF);
  gchar* jpeg = nullptr;
  gsize size = 0;
  ASSERT_TRUE(
      gdk_pixbuf_save_to_buffer(pixbuf, &jpeg, &size, "jpeg", nullptr, "quality", "95", nullptr));
  g_object_unref(pixbuf);
  const std::string bytes(jpeg, size);
  g_free(jpeg);
  const auto file = dir_ / "picture.jpg";
  std::ofstream(file, std::ios::binary) << bytes;
  for (int fromFile = 0; fromFile < 2; ++fromFile) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    const Image image =
        fromFile
            ? Image::fromFile(file)
            : Image::fromMemory({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(image.isValid());
    std::vector<Recording> pages;
    for (int i = 0; i < 3; ++i) {
      pages.emplace_back(Rect{0, 0, 300, 200});
      Graphics g(pages.back());
      g.drawImage(image, {20, 20, 128, 64});
      g.drawImage(image, {150, 100, 64, 32});
    }
    std::vector<const Recording*> all;
    for (const Recording& p : pages) all.push_back(&p);
    const auto pdf = dir_ / "jpeg.pdf";
    ASSERT_TRUE(writePdf(all, pdf));
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(count(text, "/Subtype /Image"), 1u);
    EXPECT_EQ(count(text, "/DCTDecode"), 1u);
    EXPECT_EQ(count(text, bytes), 1u);
    ASSERT_TRUE(run(
        {"pdftoppm", "-r", "25.4", "-f", "3", "-l", "3", pdf.string(), (dir_ / "jpeg").string()}));
    const Raster printed = readPpm(dir_ / "jpeg-3.ppm");
    EXPECT_TRUE(colorNear(printed.pixel(8, 5), Color{0xFF2060C0}, 12));
    EXPECT_TRUE(colorNear(printed.pixel(18, 12), Color{0xFF2060C0}, 12));
    EXPECT_TRUE(colorNear(printed.pixel(25, 5), kWhite));
  }
}

// A large picture goes into the PDF once, however many pages draw it and wherever they place
// it (no padded copy of it for each drawing), and prints where it was placed.
TEST_F(OutputTest, ALargePictureIsWrittenOnce) {
  constexpr int kWidth = 1250, kHeight = 1000;  // more pixels than are drawn padded
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF2060C0);
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0xFF2262C2;
  const Image image = Image::fromPixels(kWidth, kHeight, pixels);
  ASSERT_TRUE(image.isValid());
  std::vector<Recording> pages;
  for (int i = 0; i < 3; ++i) {
    pages.emplace_back(Rect{0, 0, 300, 200});
    Graphics g(pages.back());
    g.drawImage(image, {20.3 + i, 20.7, 125.1, 100.3});
  }
  std::vector<const Recording*> all;
  for (const Recording& p : pages) all.push_back(&p);
  const auto pdf = dir_ / "large.pdf";
  ASSERT_TRUE(writePdf(all, pdf));
  std::ifstream in(pdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(count(text, "/Subtype /Image"), 1u);
  EXPECT_LT(text.size(), size_t(kWidth) * kHeight);
  ASSERT_TRUE(run(
      {"pdftoppm", "-r", "25.4", "-f", "3", "-l", "3", pdf.string(), (dir_ / "large").string()}));
  const Raster printed = readPpm(dir_ / "large-3.ppm");
  EXPECT_TRUE(colorNear(printed.pixel(3, 3), Color{0xFF2060C0}, 12));
  EXPECT_TRUE(colorNear(printed.pixel(13, 11), Color{0xFF2060C0}, 12));
  EXPECT_TRUE(colorNear(printed.pixel(1, 1), kWhite));
  EXPECT_TRUE(colorNear(printed.pixel(17, 13), kWhite));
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
