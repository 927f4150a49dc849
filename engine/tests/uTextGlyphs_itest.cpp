// Solid text end to end: a page holding a Japanese and a Latin line twice, once filled in one
// colour (drawn as glyphs of the text layer's glyph font: Type 3 fonts in the PDF) and once
// filled with a gradient of that same colour (drawn as outline paths, as all text was before),
// is rendered to PDF by the render tool. The PDF names only Type 3 fonts, its text reads back,
// and pdftoppm shows every glyph of the first copy where the outline paths put it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "support/PdfFonts.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

const std::string kJapanese = "納品書のご案内。下記の通り納品いたします";
const std::string kLatin = "Delivery slip No. 2026-1217: 3 x Item A-100";
// Units are tenths of a millimetre: at 2540 dpi one unit is ten pixels.
constexpr int kPixelsPerUnit = 10;
constexpr int kCopyOffset = 1000;  // units between the two copies
constexpr int kBaselines[] = {200, 320};

std::string document() {
  std::ostringstream svg;
  svg << "<?xml version='1.0' encoding='UTF-8'?>\n"
         "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm' "
         "viewBox='0 0 2100 2970'><defs><linearGradient id='same'>"
         "<stop offset='0' stop-color='#000000'/><stop offset='1' stop-color='#000000'/>"
         "</linearGradient></defs>\n";
  for (int copy = 0; copy < 2; ++copy) {
    const char* fill = copy == 0 ? "#000000" : "url(#same)";
    svg << "<text x='103.7' y='" << kBaselines[0] + copy * kCopyOffset
        << ".3' font-family='IPAGothic' font-size='55' fill='" << fill << "'>" << kJapanese
        << "</text>\n"
        << "<text x='100.45' y='" << kBaselines[1] + copy * kCopyOffset
        << ".3' font-family='IPAMincho' font-size='50' fill='" << fill << "'>" << kLatin
        << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

struct GrayImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

GrayImage readPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  GrayImage image;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  if (magic != "P5" || maxValue != 255 || image.width <= 0 || image.height <= 0) return {};
  image.pixels.resize(size_t(image.width) * image.height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
  return in ? image : GrayImage{};
}

// The ink of each run of inked columns (a glyph, or glyphs that touch): its centre and amount.
struct Ink {
  double x, y, mass;
};

std::vector<Ink> inkGroups(const GrayImage& image) {
  std::vector<double> columns(size_t(image.width), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      columns[size_t(x)] += 255 - image.pixels[size_t(y) * image.width + x];
  std::vector<Ink> groups;
  for (int x = 0; x < image.width;) {
    if (columns[size_t(x)] == 0) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < image.width && columns[size_t(x)] > 0) ++x;
    Ink ink{0, 0, 0};
    for (int y = 0; y < image.height; ++y)
      for (int c = start; c < x; ++c) {
        const double v = 255 - image.pixels[size_t(y) * image.width + c];
        ink.mass += v;
        ink.x += v * c;
        ink.y += v * y;
      }
    ink.x /= ink.mass;
    ink.y /= ink.mass;
    groups.push_back(ink);
  }
  return groups;
}

class TextGlyphsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vytextglyphsXXXXXX";
    folder_ = mkdtemp(pattern);
    std::ofstream(folder_ + "/text.svg") << document();
    ASSERT_EQ(test::run({VY_RENDER_TOOL, folder_ + "/text.svg", "--pdf", pdf()}), 0);
  }
  static void TearDownTestSuite() {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  static std::string pdf() { return folder_ + "/text.pdf"; }

  // The band of one line at 2540 dpi, from 60 units above its baseline to 20 below.
  static GrayImage band(int baseline, const std::string& name) {
    const std::string prefix = folder_ + "/" + name;
    const int top = (baseline - 60) * kPixelsPerUnit;
    EXPECT_EQ(test::run({"pdftoppm", "-gray", "-r", "2540", "-x", "0", "-y", std::to_string(top),
                         "-W", std::to_string(1400 * kPixelsPerUnit), "-H",
                         std::to_string(80 * kPixelsPerUnit), "-singlefile", pdf(), prefix}),
              0)
        << "pdftoppm (poppler-utils) is needed";
    return readPgm(prefix + ".pgm");
  }

  static std::string folder_;
};

std::string TextGlyphsTest::folder_;

TEST_F(TextGlyphsTest, ThePdfNamesOnlyType3Fonts) { test::expectOnlyType3Fonts(pdf()); }

TEST_F(TextGlyphsTest, TheTextReadsBack) {
  ASSERT_EQ(test::run({"pdftotext", "-enc", "UTF-8", pdf(), folder_ + "/text.txt"}), 0)
      << "pdftotext (poppler-utils) is needed";
  std::ifstream in(folder_ + "/text.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(kJapanese), std::string::npos) << text;
  EXPECT_NE(text.find(kLatin), std::string::npos) << text;
}

// Each glyph's ink lies where the outline paths put it, within a tenth of a pixel at 254 dpi,
// and is as much.
TEST_F(TextGlyphsTest, GlyphsLieWhereTheOutlinesDo) {
  for (int baseline : kBaselines) {
    SCOPED_TRACE(baseline);
    const std::vector<Ink> glyphs = inkGroups(band(baseline, "glyphs"));
    const std::vector<Ink> paths = inkGroups(band(baseline + kCopyOffset, "paths"));
    ASSERT_GT(glyphs.size(), 10u);
    ASSERT_EQ(glyphs.size(), paths.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(glyphs[i].x / kPixelsPerUnit, paths[i].x / kPixelsPerUnit, 0.1);
      EXPECT_NEAR(glyphs[i].y / kPixelsPerUnit, paths[i].y / kPixelsPerUnit, 0.1);
      EXPECT_NEAR(glyphs[i].mass / paths[i].mass, 1, 0.02);
    }
  }
}

}  // namespace
}  // namespace vy
