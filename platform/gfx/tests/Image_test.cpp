#include "Image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Graphics.h"
#include "PlantedLibrary.h"
#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

using test::colorNear;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vy-gfx-image-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // A 40 x 20 picture: left half red, right half blue.
    Recording r({0, 0, 40, 20});
    {
      Graphics g(r);
      Path left, right;
      left.addRectangle({0, 0, 20, 20});
      right.addRectangle({20, 0, 20, 20});
      g.fillPath(SolidBrush(kRed), left);
      g.fillPath(SolidBrush(kBlue), right);
    }
    png_ = dir_ / "pic.png";
    ASSERT_TRUE(writePng(r, png_, 254));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<uint8_t> pngBytes() const {
    std::ifstream in(png_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path dir_, png_;
};

TEST_F(ImageTest, DecodesFilesAndMemory) {
  const auto bytes = pngBytes();
  for (const Image& img : {Image::fromFile(png_), Image::fromMemory(bytes)}) {
    ASSERT_TRUE(img.isValid());
    EXPECT_EQ(img.width(), 40);
    EXPECT_EQ(img.height(), 20);
    EXPECT_TRUE(colorNear(img.pixel(5, 5), kRed, 0));
    EXPECT_TRUE(colorNear(img.pixel(35, 15), kBlue, 0));
  }
}

// gdk-pixbuf is opened by its full path: a copy planted in the current folder, which an empty or
// relative LD_LIBRARY_PATH entry would reach through a search, is never loaded.
TEST(ImagePlantedLibraryTest, APlantedGdkPixbufIsNeverLoaded) {
  EXPECT_EQ(vy::test::runWithPlantedLibrary("libgdk_pixbuf-2.0.so.0",
                                            "ImageTest.DISABLED_DecodesBesideAPlantedGdkPixbuf"),
            0);
}

// Run only as the child of the test above.
TEST_F(ImageTest, DISABLED_DecodesBesideAPlantedGdkPixbuf) {
  if (!std::getenv("VY_PLANTED_CHILD")) GTEST_SKIP();
  EXPECT_EQ(Image::fromMemory(pngBytes()).width(), 40);
}

TEST_F(ImageTest, PixelCapAndUndecodableInput) {
  test::LogCapture log;
  EXPECT_TRUE(Image::fromFile(png_, 800).isValid());
  EXPECT_FALSE(Image::fromFile(png_, 799).isValid());

  // A header claiming 100000 x 100000 pixels and the start of its data: refused from the
  // header, before anything that size is allocated.
  std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const uint8_t ihdr[] = {'I', 'H', 'D', 'R', 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0};
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : ihdr) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  huge.insert(huge.end(), std::begin(ihdr), std::end(ihdr));
  for (int shift : {24, 16, 8, 0}) huge.push_back(uint8_t(crc >> shift));
  const uint8_t idat[] = {0, 0, 0x10, 0, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0, 0};  // data cut off
  huge.insert(huge.end(), std::begin(idat), std::end(idat));
  EXPECT_FALSE(Image::fromMemory(huge).isValid());
  ASSERT_EQ(log.warnings().size(), 2u);
  EXPECT_NE(log.warnings()[1].find("cap"), std::string::npos) << log.warnings()[1];

  const std::vector<uint8_t> garbage(100, 0x42);
  EXPECT_FALSE(Image::fromMemory(garbage).isValid());
  EXPECT_FALSE(Image::fromMemory({}).isValid());
  EXPECT_FALSE(Image::fromFile(dir_ / "missing.png").isValid());
  auto bytes = pngBytes();
  bytes.resize(bytes.size() / 2);  // cut short
  EXPECT_FALSE(Image::fromMemory(bytes).isValid());
  EXPECT_EQ(log.warnings().size(), 6u);
}

// The drawing side: a 2 x 2 image stretched over 100 x 100 units, with and without a colour
// matrix.
TEST_F(ImageTest, DrawStretchedWithColorMatrix) {
  const uint32_t px[] = {kRed.argb, kGreen.argb, kBlue.argb, 0x00000000};
  const Image img = Image::fromPixels(2, 2, px);
  ASSERT_TRUE(img.isValid());
  ColorMatrix swap;  // red and blue exchanged
  swap.m[0][0] = swap.m[2][2] = 0;
  swap.m[0][2] = swap.m[2][0] = 1;
  struct Case {
    const ColorMatrix* matrix;
    Color topLeft, bottomLeft;
  } cases[] = {{nullptr, kRed, kBlue}, {&swap, kBlue, kRed}};
  const ColorMatrix half = ColorMatrix::opacity(0.5);
  for (const auto& c : cases) {
    Recording page({0, 0, 200, 100});
    {
      Graphics g(page);
      g.setInterpolationMode(InterpolationMode::NearestNeighbor);
      g.drawImage(img, {0, 0, 100, 100}, c.matrix);
      g.drawImage(img, {100, 0, 100, 100}, &half);
    }
    const Raster r = test::render(page);
    EXPECT_TRUE(colorNear(r.pixel(1, 1), c.topLeft, 0));
    EXPECT_TRUE(colorNear(r.pixel(98, 1), kGreen, 0));
    EXPECT_TRUE(colorNear(r.pixel(1, 98), c.bottomLeft, 0));
    EXPECT_TRUE(colorNear(r.pixel(98, 98), kWhite, 0));             // transparent pixel
    EXPECT_TRUE(colorNear(r.pixel(101, 1), Color{0xFFFF8080}, 2));  // half opacity over white
  }

  test::LogCapture log;
  const uint32_t three[] = {0, 0, 0};
  EXPECT_FALSE(Image::fromPixels(2, 2, three).isValid());
  Recording page({0, 0, 10, 10});
  Graphics g(page);
  g.drawImage(Image(), {0, 0, 10, 10});
  g.drawImage(img, {0, 0, 0, 10});
  EXPECT_EQ(log.warnings().size(), 3u);
}

}  // namespace
}  // namespace vy::gfx
