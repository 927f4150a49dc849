#include "Image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Graphics.h"
#include "Output.h"
#include "PlantedLibrary.h"
#include "WorkMeter.h"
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
  EXPECT_TRUE(Image::fromFile(png_, {}, 800).isValid());
  EXPECT_FALSE(Image::fromFile(png_, {}, 799).isValid());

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

// A page's budget: a step that does not fit in what is left is refused whole.
struct PageMeter final : WorkMeter {
  int64_t left = 0;
  std::vector<std::pair<std::string, int64_t>> steps;
  bool charge(const char* what, int64_t units) override {
    steps.emplace_back(what, units);
    if (units > left) return false;
    left -= units;
    return true;
  }
};

void bigEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void littleEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// Small files whose headers declare `side` x `side` pixels and whose data stops far short of
// them (a few hundred bytes): what a page could send to make the viewer allocate the pixels.
std::vector<uint8_t> lyingJpeg(int side) {
  std::vector<uint8_t> j = {0xFF, 0xD8};
  auto segment = [&](uint8_t marker, std::vector<uint8_t> body) {
    j.insert(j.end(), {0xFF, marker});
    bigEndian(j, uint32_t(body.size() + 2), 2);
    j.insert(j.end(), body.begin(), body.end());
  };
  std::vector<uint8_t> table = {0};
  table.resize(65, 1);
  segment(0xDB, table);
  std::vector<uint8_t> frame = {8};
  bigEndian(frame, uint32_t(side), 2);
  bigEndian(frame, uint32_t(side), 2);
  frame.insert(frame.end(), {1, 1, 0x11, 0});
  segment(0xC0, frame);
  for (uint8_t kind : {0x00, 0x10}) {  // one code of one bit each: DC and AC
    std::vector<uint8_t> huffman = {kind, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);
    segment(0xC4, huffman);
  }
  segment(0xDA, {1, 1, 0, 0, 0x3F, 0});
  j.resize(336, 0);
  return j;
}

std::vector<uint8_t> pngChunk(const char* kind, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  bigEndian(c, uint32_t(data.size()), 4);
  std::vector<uint8_t> body(kind, kind + 4);
  body.insert(body.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : body) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  c.insert(c.end(), body.begin(), body.end());
  bigEndian(c, crc ^ 0xFFFFFFFF, 4);
  return c;
}

// RGB, its data a stored deflate block of the first rows' zeros, cut off.
std::vector<uint8_t> truncatedPng(int side) {
  std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  bigEndian(header, uint32_t(side), 4);
  bigEndian(header, uint32_t(side), 4);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  const auto ihdr = pngChunk("IHDR", header);
  p.insert(p.end(), ihdr.begin(), ihdr.end());
  std::vector<uint8_t> data = {0x78, 0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80};
  data.resize(3000, 0);
  const auto idat = pngChunk("IDAT", data);
  p.insert(p.end(), idat.begin(), idat.end());
  return p;
}

// Eight bits a pixel, run-length coded: runs of 255 pixels, then the end of the picture.
std::vector<uint8_t> rle8Bmp(int side) {
  std::vector<uint8_t> pixels;
  for (int k = 0; k < 200; ++k) pixels.insert(pixels.end(), {0xFF, 0x01});
  pixels.insert(pixels.end(), {0x00, 0x01});
  const uint32_t offset = 14 + 40 + 8;
  std::vector<uint8_t> b = {'B', 'M'};
  littleEndian(b, offset + uint32_t(pixels.size()), 4);
  littleEndian(b, 0, 4);
  littleEndian(b, offset, 4);
  for (uint32_t v : {40u, uint32_t(side), uint32_t(side)}) littleEndian(b, v, 4);
  littleEndian(b, 1, 2);
  littleEndian(b, 8, 2);
  for (uint32_t v : {1u, uint32_t(pixels.size()), 2835u, 2835u, 2u, 0u}) littleEndian(b, v, 4);
  b.insert(b.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Two colours, a few kilobytes of image data.
std::vector<uint8_t> lyingGif(int side) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
  littleEndian(g, uint32_t(side), 2);
  littleEndian(g, uint32_t(side), 2);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C, 0, 0, 0, 0});
  littleEndian(g, uint32_t(side), 2);
  littleEndian(g, uint32_t(side), 2);
  g.insert(g.end(), {0, 2});
  uint32_t seed = 7;
  for (int block = 0; block < 24; ++block) {
    g.push_back(255);
    for (int k = 0; k < 255; ++k) g.push_back(uint8_t((seed = seed * 1103515245 + 12345) >> 16));
  }
  g.insert(g.end(), {0, 0x3B});
  return g;
}

// The largest resident size of this process so far, in KiB.
long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A PNG of `rows` (RGB or RGBA bytes), its data one stored deflate block.
std::vector<uint8_t> storedPng(int width, const std::vector<std::vector<uint8_t>>& rows,
                               bool alpha) {
  std::vector<uint8_t> raw;
  for (const auto& row : rows) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> data = {0x78, 0x01, 0x01};
  littleEndian(data, uint32_t(raw.size()), 2);
  littleEndian(data, uint32_t(~raw.size() & 0xFFFF), 2);
  data.insert(data.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  bigEndian(data, (b << 16) | a, 4);
  std::vector<uint8_t> header;
  bigEndian(header, uint32_t(width), 4);
  bigEndian(header, uint32_t(rows.size()), 4);
  header.insert(header.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
  std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const auto& chunk : {pngChunk("IHDR", header), pngChunk("IDAT", data), pngChunk("IEND", {})})
    p.insert(p.end(), chunk.begin(), chunk.end());
  return p;
}

// Pictures with and without an alpha channel (the first converted where the decoder left them,
// the second copied) keep their colours and their transparency.
TEST(ImageLayoutTest, PicturesWithAndWithoutAlphaKeepTheirColours) {
  const std::vector<std::vector<uint8_t>> rgba(2,
                                               {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0});
  const std::vector<std::vector<uint8_t>> rgb(2, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without");
    const Image image = Image::fromMemory(storedPng(3, alpha ? rgba : rgb, alpha));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.pixel(0, 1).argb, 0xFFFF0000u);
    EXPECT_TRUE(colorNear(image.pixel(1, 1), Color{alpha ? 0x8000FF00u : 0xFF00FF00u}, 1));
    EXPECT_EQ(image.pixel(2, 1).argb, alpha ? 0u : 0xFF0000FFu);
  }
}

// A picture is charged by the size its header declares, before its pixels are allocated: one
// that does not fit what the page has left is refused there, whatever follows the header.
TEST(ImageWorkTest, APictureIsChargedByItsHeaderBeforeItIsDecoded) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(int)> file;
  } cases[] = {
      {"jpeg", lyingJpeg}, {"png", truncatedPng}, {"rle8 bmp", rle8Bmp}, {"gif", lyingGif}};
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / ("vy-lying-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureDecoding how =
        std::string_view(c.name) == "jpeg" ? PictureDecoding::Jpeg : PictureDecoding::Inflated;
    // 6000 x 6000 declared: 36 million pixels, one unit more than the page has left.
    const int64_t whole = decodeUnits(36'000'000, 36'000'000, how);
    const std::vector<uint8_t> bytes = c.file(6000);
    ASSERT_LT(bytes.size(), 7000u);
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const long before = peakKiB();
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      test::LogCapture log;
      PageMeter meter;
      meter.left = whole - 1;
      WorkMeterScope scope(&meter);
      const Image image = fromFile ? Image::fromFile(file) : Image::fromMemory(bytes);
      EXPECT_FALSE(image.isValid());
      ASSERT_EQ(meter.steps.size(), 1u);
      EXPECT_EQ(meter.steps[0].first, "picture");
      EXPECT_EQ(meter.steps[0].second, whole);
      EXPECT_EQ(meter.left, whole - 1);
      ASSERT_EQ(log.warnings().size(), 1u);
      EXPECT_NE(log.warnings()[0].find("work limit"), std::string::npos) << log.warnings()[0];
    }
    // Not one row of the 36 million pixels was allocated (108 MiB at the least).
    EXPECT_LT(peakKiB() - before, 64 * 1024);

    // 300 x 300 fits: charged the same way, by its header, then decoded as far as its data goes.
    PageMeter meter;
    meter.left = 200'000;
    WorkMeterScope scope(&meter);
    test::LogCapture log;
    Image::fromMemory(c.file(300));
    ASSERT_EQ(meter.steps.size(), 1u);
    EXPECT_EQ(meter.steps[0].second, decodeUnits(90'000, 90'000, how));
    EXPECT_EQ(meter.left, 200'000 - decodeUnits(90'000, 90'000, how));
  }
  std::filesystem::remove(file);
}

// A picture drawn over fewer device pixels than it has is decoded at that size: a JPEG reduced
// by its decoder by a half, a quarter or an eighth (never below the size drawn), another format
// after it was decoded whole; each charged what it decodes and keeps. A reduced JPEG still keeps
// its own bytes, whole, for a PDF, which writes them in place of its pixels and charges their
// look-over only.
TEST(ImageWorkTest, APictureIsDecodedAtTheSizeItIsDrawnAt) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Point drawn;
    int kept;  // each way
    PictureDecoding how;
  } cases[] = {
      {"jpeg drawn over 190 pixels", lyingJpeg(1600), {190, 190}, 200, PictureDecoding::Jpeg},
      {"jpeg drawn over 300 x 100", lyingJpeg(1600), {300, 100}, 400, PictureDecoding::Jpeg},
      {"jpeg drawn a pixel short of an eighth",
       lyingJpeg(1600),
       {201, 201},
       200,
       PictureDecoding::Jpeg},
      {"jpeg drawn larger than it is", lyingJpeg(1600), {2000, 2000}, 1600, PictureDecoding::Jpeg},
      {"png drawn over 100 pixels", truncatedPng(1600), {100, 100}, 100, PictureDecoding::Inflated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageMeter meter;
    meter.left = 1'000'000;
    WorkMeterScope scope(&meter);
    test::LogCapture log;
    const Image image = Image::fromMemory(c.file, [&](int width, int height) {
      EXPECT_EQ(width, 1600);
      EXPECT_EQ(height, 1600);
      return c.drawn;
    });
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.width(), c.kept);
    EXPECT_EQ(image.height(), c.kept);
    EXPECT_EQ(image.sourceWidth(), 1600);
    EXPECT_EQ(image.sourceHeight(), 1600);
    EXPECT_EQ(image.isReduced(), c.kept < 1600);
    EXPECT_EQ(meter.steps,
              (std::vector<std::pair<std::string, int64_t>>{
                  {"picture", decodeUnits(1600 * 1600, int64_t(c.kept) * c.kept, c.how)}}));
    if (c.how != PictureDecoding::Jpeg) continue;

    // Drawn for a PDF: the file's own bytes are written, as they are, at its own size.
    const std::string pdf = testing::TempDir() + "reduced-" + std::to_string(getpid()) + ".pdf";
    {
      GlyphTextScope forPdf;
      Recording page({0, 0, 2100, 2970});
      {
        Graphics g(page);
        g.drawImage(image, {100, 100, 500, 500});
      }
      EXPECT_EQ(meter.steps.back(),
                (std::pair<std::string, int64_t>{"image", redrawUnits(int64_t(c.kept) * c.kept)}));
      const Recording* pages[] = {&page};
      ASSERT_TRUE(writePdf(pages, pdf));
    }
    std::ifstream in(pdf, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(pdf);
    EXPECT_NE(written.find(std::string(c.file.begin(), c.file.end())), std::string::npos);
    EXPECT_NE(written.find("/DCTDecode"), std::string::npos);
    EXPECT_NE(written.find("/Width 1600"), std::string::npos);
  }
}

// No more than `kWholePixelCap` pixels are held whole: a JPEG drawn larger is reduced further
// (64 million pixels drawn whole keep a quarter of them), a picture of another format beyond it
// is refused before it is charged or allocated.
TEST(ImageWorkTest, NoMorePixelsThanTheCapAreHeldWhole) {
  PageMeter meter;
  meter.left = 1'000'000;
  WorkMeterScope scope(&meter);
  test::LogCapture log;
  const Image jpeg = Image::fromMemory(lyingJpeg(8000));
  EXPECT_EQ(jpeg.width(), 4000);
  EXPECT_EQ(jpeg.sourceWidth(), 8000);
  EXPECT_EQ(meter.steps,
            (std::vector<std::pair<std::string, int64_t>>{
                {"picture", decodeUnits(64'000'000, 16'000'000, PictureDecoding::Jpeg)}}));
  meter.steps.clear();
  EXPECT_FALSE(Image::fromMemory(truncatedPng(6400)).isValid());
  EXPECT_TRUE(meter.steps.empty());
  ASSERT_EQ(log.warnings().size(), 1u);
  EXPECT_NE(log.warnings()[0].find("cap"), std::string::npos) << log.warnings()[0];
}

// A picture decoded whole is charged once per decoding, from its file or its bytes.
TEST_F(ImageTest, EachDecodingIsCharged) {
  PageMeter meter;
  meter.left = 1000;
  WorkMeterScope scope(&meter);
  EXPECT_TRUE(Image::fromFile(png_).isValid());
  EXPECT_TRUE(Image::fromMemory(pngBytes()).isValid());
  EXPECT_EQ(meter.steps, (std::vector<std::pair<std::string, int64_t>>{
                             {"picture", decodeUnits(800, 800, PictureDecoding::Inflated)},
                             {"picture", decodeUnits(800, 800, PictureDecoding::Inflated)}}));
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

// Small pictures of each format, written byte by byte.
using Bytes = std::vector<uint8_t>;

void append(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A JPEG of one grey 8 x 8 block, its every code one bit long: `scans` scans (a progressive
// JPEG's: the DC first, then the same AC band again and again) or one baseline scan.
Bytes jpegOf(int scans, bool progressive = true) {
  Bytes j = {0xFF, 0xD8};
  auto segment = [&](uint8_t marker, Bytes body) {
    append(j, {0xFF, marker});
    bigEndian(j, uint32_t(body.size() + 2), 2);
    append(j, body);
  };
  Bytes table = {0};
  table.resize(65, 1);
  segment(0xDB, table);
  segment(progressive ? 0xC2 : 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  for (uint8_t kind : {0x00, 0x10}) {  // one code each: DC difference 0, end of block
    Bytes huffman = {kind, 1};
    huffman.resize(18, 0);
    segment(0xC4, huffman);
  }
  for (int k = 0; k < scans; ++k) {
    const bool dc = k == 0 || !progressive;
    segment(0xDA, {1, 1, 0, uint8_t(dc ? 0 : 1),
                   uint8_t(dc && !progressive ? 63
                           : dc               ? 0
                                              : 63),
                   0});
    j.push_back(dc && !progressive ? 0x3F : 0x7F);  // the block's codes, padded with ones
  }
  append(j, {0xFF, 0xD9});
  return j;
}

// A 2 x 1 picture, red then blue, as a GIF: then `later` frames of one green pixel each.
Bytes gifOf(int later) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x81, 0, 0};
  append(g, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF});
  // Codes of three bits, first bit lowest: clear (4), the pixels, end (5).
  auto frame = [&](uint16_t width, std::initializer_list<int> codes) {
    append(g, {0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0});
    littleEndian(g, width, 2);
    append(g, {1, 0, 0, 2});
    Bytes data;
    uint32_t bits = 0, count = 0;
    for (int code : codes) {
      bits |= uint32_t(code) << count;
      count += 3;
    }
    for (; count > 0; count = count > 8 ? count - 8 : 0, bits >>= 8) data.push_back(uint8_t(bits));
    g.push_back(uint8_t(data.size()));
    append(g, data);
    g.push_back(0);
  };
  frame(2, {4, 0, 1, 5});
  for (int k = 0; k < later; ++k) frame(1, {4, 2, 5});
  g.push_back(0x3B);
  return g;
}

// A little-endian TIFF whose first page is `width` x 1 red pixels; each of the `later` pages
// declares 8000 x 8000 and holds one pixel.
Bytes tiffOf(uint32_t width, int later) {
  Bytes t = {'I', 'I', 0x2A, 0, 0, 0, 0, 0};
  size_t nextAt = 4;
  for (int page = 0; page <= later; ++page) {
    const uint32_t w = page == 0 ? width : 8000;
    const uint32_t strip = uint32_t(t.size());
    for (uint32_t x = 0; x < (page == 0 ? width : 1); ++x) append(t, {0xFF, 0, 0});
    if (t.size() % 2) t.push_back(0);
    const uint32_t bits = uint32_t(t.size());
    append(t, {8, 0, 8, 0, 8, 0});
    const uint32_t ifd = uint32_t(t.size());
    for (int k = 0; k < 4; ++k) t[nextAt + k] = uint8_t(ifd >> (8 * k));
    const uint32_t tags[][3] = {{256, 4, w},    {257, 4, page == 0 ? 1 : w},
                                {258, 3, bits}, {259, 3, 1},
                                {262, 3, 2},    {273, 4, strip},
                                {277, 3, 3},    {278, 4, page == 0 ? 1 : w},
                                {279, 4, w * 3}};
    littleEndian(t, std::size(tags), 2);
    for (const auto& tag : tags) {
      littleEndian(t, tag[0], 2);
      littleEndian(t, tag[1], 2);
      littleEndian(t, tag[0] == 258 ? 3 : 1, 4);
      littleEndian(t, tag[2], 4);
    }
    nextAt = t.size();
    littleEndian(t, 0, 4);
  }
  return t;
}

// An icon file of `count` entries (`type` 1) or a cursor (2), each one 2 x 2 picture of 32 bits.
Bytes icoOf(int count, uint16_t type = 1) {
  Bytes dib;
  for (uint32_t v : {40u, 2u, 4u}) littleEndian(dib, v, 4);  // the height counts the mask too
  littleEndian(dib, 1, 2);
  littleEndian(dib, 32, 2);
  dib.resize(40, 0);
  for (int k = 0; k < 4; ++k) append(dib, {0xFF, 0, 0, 0xFF});  // blue, opaque
  dib.resize(dib.size() + 8, 0);                                // the mask: two rows of 4 bytes
  Bytes ico = {0, 0};
  littleEndian(ico, type, 2);
  littleEndian(ico, uint32_t(count), 2);
  for (int k = 0; k < count; ++k) {
    append(ico, {2, 2, 0, 0, 1, 0, 32, 0});
    littleEndian(ico, uint32_t(dib.size()), 4);
    littleEndian(ico, uint32_t(6 + 16 * count + k * dib.size()), 4);
  }
  for (int k = 0; k < count; ++k) append(ico, dib);
  return ico;
}

// A 2 x 1 BMP of 24 bits: green, red.
Bytes bmpOf() {
  Bytes b = {'B', 'M'};
  littleEndian(b, 14 + 40 + 8, 4);
  littleEndian(b, 0, 4);
  littleEndian(b, 14 + 40, 4);
  for (uint32_t v : {40u, 2u, 1u}) littleEndian(b, v, 4);
  littleEndian(b, 1, 2);
  littleEndian(b, 24, 2);
  b.resize(14 + 40, 0);
  append(b, {0, 0xFF, 0, 0, 0, 0xFF, 0, 0});
  return b;
}

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

// Only the six formats the documents may hold are read, each by its own decoder; any other
// picture, though a decoder for it is installed here, is refused as unreadable, with its reason
// in the log and in a note.
TEST(ImageFormatTest, OnlyTheDocumentedFormatsAreRead) {
  const char* const kNotRead = "refused: not a PNG, JPEG, GIF, BMP, TIFF or ICO picture";
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
  append(tga, {0, 0, 0xFF, 0, 0, 0xFF});
  struct Case {
    const char* name;
    Bytes file;
    int width;  // 0: refused
    Color first;
  } cases[] = {
      {"png", storedPng(1, {{0, 0xFF, 0}}, false), 1, kGreen},
      {"jpeg", jpegOf(1, false), 8, Color{0xFF808080}},
      {"progressive jpeg", jpegOf(3), 8, Color{0xFF808080}},
      {"gif", gifOf(0), 2, kRed},
      {"bmp", bmpOf(), 2, kGreen},
      {"tiff", tiffOf(3, 0), 3, kRed},
      {"ico", icoOf(1), 2, kBlue},
      {"svg",
       text("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' "
            "height='10'/></svg>"),
       0,
       {}},
      {"xpm",
       text("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n"),
       0,
       {}},
      {"tga", tga, 0, {}},
      {"pnm", text("P6\n1 1\n255\n\xFF\x00\x00"), 0, {}},
      {"cursor", icoOf(1, 2), 0, {}},
      {"ico of 256 entries", icoOf(256), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    const Image image = Image::fromMemory(c.file);
    EXPECT_EQ(image.width(), c.width);
    if (c.width == 0) {
      EXPECT_FALSE(image.isValid());
      ASSERT_EQ(log.warnings().size(), 1u);
      EXPECT_EQ(log.warnings()[0], std::string("Image: ") + kNotRead + " memory");
      EXPECT_EQ(log.notes(),
                std::vector<std::string>{std::string("picture given in the document not drawn: ") +
                                         kNotRead});
    } else {
      EXPECT_TRUE(colorNear(image.pixel(0, 0), c.first, 2));
      EXPECT_TRUE(log.warnings().empty()) << log.warnings()[0];
      EXPECT_TRUE(log.notes().empty());
    }
  }
}

// Only the frame drawn is read: a GIF's first picture, a TIFF's first page. The later frames are
// never decoded, however many there are, even when they are cut off or claim 64 million pixels;
// the picture is charged once, by its own size.
TEST(ImageFormatTest, OnlyTheFirstFrameOrPageIsRead) {
  Bytes cutOff = gifOf(1);
  cutOff.resize(cutOff.size() - 4);  // the trailer, and the second frame's end
  struct Case {
    const char* name;
    Bytes file;
    int width;
  } cases[] = {
      {"gif of 50000 frames", gifOf(50'000), 2},
      {"gif cut off in its second frame", cutOff, 2},
      {"tiff of 10000 pages", tiffOf(3, 10'000), 3},
  };
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / ("vy-frames-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    }
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      PageMeter meter;
      meter.left = 1000;
      WorkMeterScope scope(&meter);
      test::LogCapture log;
      const Image image = fromFile ? Image::fromFile(file) : Image::fromMemory(c.file);
      ASSERT_EQ(image.width(), c.width);
      EXPECT_EQ(image.height(), 1);
      EXPECT_TRUE(colorNear(image.pixel(0, 0), kRed, 0));
      EXPECT_TRUE(log.warnings().empty());
      EXPECT_EQ(meter.steps,
                (std::vector<std::pair<std::string, int64_t>>{
                    {"picture", decodeUnits(c.width, c.width, PictureDecoding::Inflated)}}));
    }
  }
  std::filesystem::remove(file);
}

// A progressive JPEG's decoder draws the whole picture again at every scan: the scans that
// encoders write are covered by its charge, every later one is charged as much again before it
// is read, so that a file of thousands of scans stops where its page's budget does.
TEST(ImageFormatTest, ScansPastThoseChargedAreChargedBeforeTheyAreRead) {
  struct Case {
    int scans;
    int64_t left;
    size_t steps;  // charges taken or refused
    bool drawn;
  } cases[] = {
      {20, 1000, 1, true},    // what the picture's charge covers
      {25, 1000, 6, true},    // five more
      {5000, 30, 31, false},  // refused at the 31st charge: the rest is never read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scans);
    PageMeter meter;
    meter.left = c.left;
    WorkMeterScope scope(&meter);
    test::LogCapture log;
    const Image image = Image::fromMemory(jpegOf(c.scans));
    EXPECT_EQ(image.isValid(), c.drawn);
    EXPECT_EQ(meter.steps.size(), c.steps);
    for (const auto& [what, units] : meter.steps)
      EXPECT_EQ(units, decodeUnits(64, 64, PictureDecoding::Jpeg)) << what;
    if (!c.drawn) {
      ASSERT_EQ(log.warnings().size(), 1u);
      EXPECT_NE(log.warnings()[0].find("work limit"), std::string::npos);
      EXPECT_TRUE(log.notes().empty());  // the cut page is named for it
    }
  }
}

}  // namespace
}  // namespace vy::gfx
