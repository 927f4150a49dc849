// Barcode elements end to end: one document holding every symbology and the three QR text
// encodings (turned and stretched among them) is rendered to PDF by the render tool, the PDF
// is rastered by pdftoppm, and each element's part of the page is read back by zxing-cpp.
// Symbologies that zxing-cpp does not read are compared bar by bar with the generator's own
// drawing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "uBarGfxPicture.h"
#include "uBarImage.h"
#include "uBarcodeCanvas.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using ZXing::BarcodeFormat;

// A binary PGM (P5, 8 bits) as pdftoppm -gray writes it.
struct GrayImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[size_t(y) * width + x];
  }
  GrayImage crop(int x0, int y0, int w, int h) const {
    GrayImage out{w, h, std::vector<uint8_t>(size_t(w) * h)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.pixels[size_t(y) * w + x] = at(x0 + x, y0 + y);
    return out;
  }
};

GrayImage readPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  GrayImage image;
  if (magic != "P5" || maxValue != 255 || width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
  if (!in) image = {};
  return image;
}

std::string decode(const GrayImage& image, BarcodeFormat format) {
  ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setReturnCodabarStartEnd(true);
  ZXing::Result result = ZXing::ReadBarcode(view, hints);
  // A symbol found but not read: the decoder's reason.
  if (result.format() != BarcodeFormat::None && result.error())
    return "<" + ZXing::ToString(result.error()) + "> " + result.text();
  return result.isValid() ? result.text() : "<none>";
}

// One element in a cell of 700 x 450 units (tenths of a millimetre) of an A4 page.
struct Cell {
  std::string attributes;                      // type, data and options
  gfx::Rect rect;                              // within the cell
  double rotate = 0;                           // about the rectangle's top-left corner
  BarcodeFormat format = BarcodeFormat::None;  // None: compared with the generator's bars
  std::string expected;
};

constexpr int kCellWidth = 700, kCellHeight = 450, kColumns = 3;
// A4 at 300 dpi.
constexpr int kPageWidthPx = 2480, kPageHeightPx = 3508;
constexpr double kPx = kPageWidthPx / 2100.0;  // pixels per unit

gfx::Point cellOrigin(size_t index) {
  return {double(index % kColumns) * kCellWidth, double(index / kColumns) * kCellHeight};
}

const std::vector<Cell>& cells() {
  static const std::vector<Cell> all = {
      {"type='JAN' data='590123412345'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::EAN13,
       "5901234123457"},
      {"data='9638507'", {100, 100, 400, 200}, 0, BarcodeFormat::EAN8, "96385074"},
      {"type='UPC' data='03600029145'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::UPCA,
       "036000291452"},
      {"type='UPC' data='0123456'", {100, 100, 300, 200}, 0, BarcodeFormat::UPCE, "01234565"},
      {"type='CODE39' data='ABC-123' cd='no'",
       {50, 100, 600, 200},
       0,
       BarcodeFormat::Code39,
       "ABC-123"},
      {"type='CODE93' data='TEST93'", {100, 100, 500, 200}, 0, BarcodeFormat::Code93, "TEST93"},
      {"type='CODE128' startcode='B' data='Code 128'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::Code128,
       "Code 128"},
      // Set C with an odd count of digits carries exactly those digits.
      {"type='CODE128' startcode='C' data='12345'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::Code128,
       "12345"},
      {"type='CODE128' startcode='C' data='1234[CODEB]AB'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::Code128,
       "1234AB"},
      {"type='CODE128' startcode='B' data='Turned'",
       {450, 50, 350, 150},
       90,
       BarcodeFormat::Code128,
       "Turned"},
      {"type='NW7' startcode='A' stopcode='B' data='0123456789' element='2.5'",
       {50, 100, 600, 200},
       0,
       BarcodeFormat::Codabar,
       "A0123456789B"},
      {"type='ITF' data='1234567890' element='3'",
       {100, 100, 500, 200},
       0,
       BarcodeFormat::ITF,
       "1234567890"},
      {"type='QR_UTF8' data='Hello, QR \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC'",
       {200, 50, 300, 240},
       30,
       BarcodeFormat::QRCode,
       "Hello, QR \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"type='QR_UTF8_BOM' data='BOM \xC3\xA9t\xC3\xA9' quietzone='2'",
       {450, 25, 400, 300},
       90,
       BarcodeFormat::QRCode,
       "\xEF\xBB\xBF"
       "BOM \xC3\xA9t\xC3\xA9"},
      {"type='QR_SHIFTJIS' data='\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD"
       "\xE3\x82\xB9\xE3\x83\x88'",
       {150, 25, 400, 400},
       0,
       BarcodeFormat::QRCode,
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"},
      {"type='CTF' data='1234567'", {100, 100, 500, 200}, 0, BarcodeFormat::None, ""},
      {"type='IATA' data='1234567' cd='yes'", {100, 100, 500, 200}, 0, BarcodeFormat::None, ""},
      {"type='MATRIX' data='1234567'", {100, 100, 500, 200}, 0, BarcodeFormat::None, ""},
      {"type='NEC' data='1234567'", {100, 100, 500, 200}, 0, BarcodeFormat::None, ""},
      {"type='CUSTOMER' data='2630023-1-2-3'", {50, 150, 600, 60}, 0, BarcodeFormat::None, ""},
  };
  return all;
}

std::string document() {
  std::string svg =
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' width='210mm' "
      "height='297mm' viewBox='0 0 2100 2970'>\n"
      // Something underneath that every symbol covers.
      "<rect width='2100' height='2970' fill='#e0e0e0'/>\n";
  for (size_t i = 0; i < cells().size(); ++i) {
    const Cell& c = cells()[i];
    const gfx::Point o = cellOrigin(i);
    std::ostringstream e;
    e << "<vyr:barcode x='" << o.x + c.rect.x << "' y='" << o.y + c.rect.y << "' width='"
      << c.rect.width << "' height='" << c.rect.height << "' rotate='" << c.rotate << "' "
      << c.attributes << "/>\n";
    svg += e.str();
  }
  return svg + "</svg>\n";
}

class BarcodePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vybarcodeXXXXXX";
    folder_ = mkdtemp(pattern);
    std::ofstream(folder_ + "/barcodes.svg") << document();
    ASSERT_EQ(
        test::run({VY_RENDER_TOOL, folder_ + "/barcodes.svg", "--pdf", folder_ + "/page.pdf"}), 0);
    ASSERT_EQ(test::run({"pdftoppm", "-gray", "-scale-to-x", std::to_string(kPageWidthPx),
                         "-scale-to-y", std::to_string(kPageHeightPx), "-singlefile",
                         folder_ + "/page.pdf", folder_ + "/page"}),
              0)
        << "pdftoppm (poppler-utils) is needed";
    page_ = readPgm(folder_ + "/page.pgm");
  }
  static void TearDownTestSuite() {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The cell's part of the page.
  static GrayImage cellImage(size_t index) {
    const gfx::Point o = cellOrigin(index);
    return page_.crop(int(o.x * kPx), int(o.y * kPx), int(kCellWidth * kPx),
                      int(kCellHeight * kPx));
  }

  static std::string folder_;
  static GrayImage page_;
};

std::string BarcodePageTest::folder_;
GrayImage BarcodePageTest::page_;

TEST_F(BarcodePageTest, EverySymbolIsReadFromThePrintedPage) {
  ASSERT_EQ(page_.width, kPageWidthPx);
  for (size_t i = 0; i < cells().size(); ++i) {
    const Cell& c = cells()[i];
    if (c.format == BarcodeFormat::None) continue;
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(decode(cellImage(i), c.format), c.expected);
  }
}

// The generator's bars of the cell's symbol, sampled on the page at their centres and in the
// middle of the gaps between them.
TEST_F(BarcodePageTest, SymbolsWithoutADecoderMatchTheGeneratorsBars) {
  ASSERT_EQ(page_.width, kPageWidthPx);
  for (size_t i = 0; i < cells().size(); ++i) {
    const Cell& c = cells()[i];
    if (c.format != BarcodeFormat::None) continue;
    SCOPED_TRACE(c.attributes);
    // The same symbol made by the generator alone, as the drawing makes it.
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml("<barcode " + c.attributes + "/>"));
    CBarcodeAttr attr = CBarcodeAttr::create(doc.documentElement());
    TBarImage bar;
    CBarGfxPicture picture;
    CBarGfxSurface canvas(noBarTextOutline);
    bar.Picture = &picture;
    bar.Canvas = &canvas;
    const TBarTypes types[] = {cbarCTF, cbarIATA, cbarMATRIX, cbarNEC, cbarCUSTOMER};
    const EnumBarcodeType kinds[] = {BARCODE_CTF, BARCODE_IATA, BARCODE_MATRIX, BARCODE_NEC,
                                     BARCODE_CUSTOMER};
    for (size_t k = 0; k < 5; ++k)
      if (attr.barcodeType == kinds[k]) bar.SetBarType(types[k]);
    bar.SetCD(attr.cd);
    bar.SetCode(attr.data);
    ASSERT_TRUE(bar.BarDisped());
    const RBarDrawing& drawing = bar.LastDrawing();

    std::vector<RBarRect> bars;
    for (const RBarDrawOp& op : drawing.ops)
      if (op.kind == RBarDrawOp::opFill && op.color == clBlack) bars.push_back(op.rect);
    std::sort(bars.begin(), bars.end(),
              [](const RBarRect& a, const RBarRect& b) { return a.left < b.left; });
    ASSERT_GT(bars.size(), 5u);
    int top = bars[0].top, bottom = bars[0].bottom;
    for (const RBarRect& b : bars) {
      top = std::max(top, b.top);
      bottom = std::min(bottom, b.bottom);
    }
    const gfx::Point o = cellOrigin(i);
    // A point of the symbol's picture on the page, in pixels.
    auto onPage = [&](double px, double py) {
      return page_.at(int((o.x + c.rect.x + px * c.rect.width / drawing.width) * kPx),
                      int((o.y + c.rect.y + py * c.rect.height / drawing.height) * kPx));
    };
    const double middle = (top + bottom) / 2.0;
    int wrong = 0;
    for (size_t b = 0; b < bars.size(); ++b) {
      if (onPage((bars[b].left + bars[b].right) / 2.0, (bars[b].top + bars[b].bottom) / 2.0) > 64)
        ++wrong;
      if (b + 1 < bars.size() && bars[b + 1].left > bars[b].right &&
          onPage((bars[b].right + bars[b + 1].left) / 2.0, middle) < 192)
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The quiet zones are white over the grey underneath.
    EXPECT_EQ(onPage(3, middle), 255);
    EXPECT_EQ(onPage(drawing.width - 3, middle), 255);
  }
}

// A large QR code, whose rectangles span several rows and whose PDF holds many of them, reads
// back as it was written: 1,000 bytes (version 22).
TEST(BarcodeLargeSymbolTest, ALargeQrCodeIsReadFromThePrintedPage) {
  char pattern[] = "/tmp/vybarcodelargeXXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::string data;
  for (int i = 0; data.size() < 1000; ++i) data += "Large QR " + std::to_string(i) + "; ";
  data.resize(1000);
  std::ofstream(folder + "/large.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' width='210mm' "
         "height='297mm' viewBox='0 0 2100 2970'><vyr:barcode x='100' y='100' width='1200' "
         "height='1200' type='QR_UTF8' data='"
      << data << "'/></svg>";
  ASSERT_EQ(test::run({VY_RENDER_TOOL, folder + "/large.svg", "--pdf", folder + "/large.pdf"}), 0);
  ASSERT_EQ(test::run({"pdftoppm", "-gray", "-scale-to-x", std::to_string(kPageWidthPx),
                       "-scale-to-y", std::to_string(kPageHeightPx), "-singlefile",
                       folder + "/large.pdf", folder + "/large"}),
            0);
  const GrayImage page = readPgm(folder + "/large.pgm");
  fs::remove_all(folder);
  ASSERT_EQ(page.width, kPageWidthPx);
  EXPECT_EQ(decode(page.crop(0, 0, int(1400 * kPx), int(1400 * kPx)), BarcodeFormat::QRCode), data);
}

}  // namespace
}  // namespace vy
