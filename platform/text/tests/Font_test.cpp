// The text layer on the installed IPA and Liberation fonts. IPAGothic is monospaced (half
// width 0.5 em, full width 1 em), so expected advances and positions are plain arithmetic.

#include "Font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FontSetup.h"
#include "GfxLog.h"
#include "Graphics.h"
#include "Output.h"

namespace vy::text {
namespace {

std::vector<std::string> warnings;
void collect(gfx::LogLevel level, std::string_view, std::string_view msg, std::string_view msg2) {
  if (level == gfx::LogLevel::Warn) warnings.push_back(std::string(msg) + std::string(msg2));
}

class FontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf"));
  }
  void SetUp() override {
    warnings.clear();
    gfx::setLogSink(&collect);
  }
  void TearDown() override { gfx::setLogSink(nullptr); }
};

TEST_F(FontTest, EmPixelsFollowGdiPointSizes) {
  EXPECT_EQ(emPixelsForPoints(75), 100);
  EXPECT_EQ(emPixelsForPoints(7425), 9900);
  EXPECT_EQ(emPixelsForPoints(8), 11);  // 10.67 rounds up
  EXPECT_EQ(emPixelsForPoints(0), 0);
}

TEST_F(FontTest, WindowsFamilyNamesMapToInstalledFonts) {
  const struct {
    const char* asked;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},
      {"MS Gothic", "IPAGothic"},
      {"MS-Gothic", "IPAGothic"},
      {"MS ゴシック", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"MS PGothic", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},
      {"MS Mincho", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"IPAゴシック", "IPAGothic"},
  };
  for (const auto& c : cases) {
    auto font = Font::select({c.asked});
    ASSERT_TRUE(font) << c.asked;
    EXPECT_EQ(font->familyName(), c.family) << c.asked;
  }
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(FontTest, UnknownFamilyFallsBackOnceLogged) {
  auto font = Font::select({"No Such Family 4711"});
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->file().empty());
  EXPECT_GT(font->advance(U'A', 100), 0);
  Font::select({"No Such Family 4711", true});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("No Such Family 4711"), std::string::npos);
}

TEST_F(FontTest, AdvancesAreWholePixelsOfTheEmSize) {
  auto font = Font::select({"IPAGothic"});
  ASSERT_TRUE(font);
  const struct {
    char32_t ch;
    int em;
    int advance;
  } cases[] = {
      {U'A', 100, 50}, {U'あ', 100, 100}, {U'漢', 9900, 9900}, {U'1', 9900, 4950},
      {U' ', 100, 50}, {U'ｱ', 100, 50},   {U'A', 13, 7},       {U'A', 11, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font->advance(c.ch, c.em), c.advance) << uint32_t(c.ch) << " at " << c.em;
  EXPECT_DOUBLE_EQ(font->advanceEm(U'A'), 0.5);
}

TEST_F(FontTest, OutlinesSitOnTheBaselineAtTheOrigin) {
  auto font = Font::select({"IPAGothic"});
  gfx::Path path(gfx::FillMode::Winding);
  ASSERT_TRUE(font->appendOutline(U'□', 1000, {}, {100, 500}, path));
  const gfx::Rect box = path.bounds();
  // A full-width square: inside the em box, above the baseline (y down) to the right of x.
  EXPECT_GT(box.x, 100);
  EXPECT_LT(box.right(), 1100);
  EXPECT_LT(box.y, 500 - 600);
  EXPECT_GT(box.bottom(), 500 - 200);
  EXPECT_GE(path.figureCount(), 2);

  gfx::Path blank;
  EXPECT_FALSE(font->appendOutline(U' ', 1000, {}, {0, 0}, blank));
  EXPECT_FALSE(font->appendOutline(U'\n', 1000, {}, {0, 0}, blank));
  EXPECT_TRUE(blank.isEmpty());
}

TEST_F(FontTest, GlyphMatrixStretchesAndTurns) {
  auto font = Font::select({"IPAGothic"});
  gfx::Path plain, stretched, turned;
  font->appendOutline(U'■', 1000, {}, {0, 0}, plain);
  font->appendOutline(U'■', 1000, {2, 0, 0, 1}, {0, 0}, stretched);
  // 90 degrees as the layout sets it: x' = y, y' = -x (a clockwise quarter turn on the page).
  font->appendOutline(U'■', 1000, {0, -1, 1, 0}, {0, 0}, turned);
  const gfx::Rect p = plain.bounds(), s = stretched.bounds(), t = turned.bounds();
  EXPECT_NEAR(s.width, 2 * p.width, 1e-6);
  EXPECT_NEAR(s.height, p.height, 1e-6);
  EXPECT_NEAR(t.width, p.height, 1e-6);
  EXPECT_NEAR(t.height, p.width, 1e-6);
  // The glyph above the baseline now lies to the right of the origin, below it on the page.
  EXPECT_GT(t.x, 0);
  EXPECT_GT(t.y, 0);
}

TEST_F(FontTest, MissingWeightsAndStylesAreSynthesised) {
  auto gothicBold = Font::select({"IPAGothic", true});
  auto sansBold = Font::select({"Liberation Sans", true});
  auto gothicItalic = Font::select({"IPAGothic", false, true});
  auto sansItalic = Font::select({"Liberation Sans", false, true});
  EXPECT_TRUE(gothicBold->isSyntheticBold());
  EXPECT_FALSE(sansBold->isSyntheticBold());
  EXPECT_TRUE(gothicItalic->isSyntheticItalic());
  EXPECT_FALSE(sansItalic->isSyntheticItalic());
  EXPECT_NE(sansBold->file(), Font::select({"Liberation Sans"})->file());

  auto regular = Font::select({"IPAGothic"});
  gfx::Path r, b, i;
  regular->appendOutline(U'I', 1000, {}, {0, 0}, r);
  gothicBold->appendOutline(U'I', 1000, {}, {0, 0}, b);
  gothicItalic->appendOutline(U'I', 1000, {}, {0, 0}, i);
  EXPECT_GT(b.bounds().width, r.bounds().width + 20);
  EXPECT_GT(gothicBold->advance(U'I', 1000), regular->advance(U'I', 1000));
  EXPECT_GT(i.bounds().width, r.bounds().width + 0.2 * r.bounds().height * 0.9);
  EXPECT_EQ(gothicItalic->advance(U'I', 1000), regular->advance(U'I', 1000));
}

TEST_F(FontTest, VerticalFontsTurnWideCharactersAndUseVerticalForms) {
  auto horizontal = Font::select({"IPAGothic"});
  auto vertical = Font::select({"IPAGothic", false, false, true});
  // A narrow character is unchanged.
  gfx::Path h, v;
  horizontal->appendOutline(U'A', 1000, {}, {0, 0}, h);
  vertical->appendOutline(U'A', 1000, {}, {0, 0}, v);
  EXPECT_EQ(h.bounds(), v.bounds());
  // A wide one is turned a quarter anticlockwise inside its em box: a tall bar becomes wide.
  gfx::Path hb, vb;
  horizontal->appendOutline(U'丨', 1000, {}, {0, 0}, hb);
  vertical->appendOutline(U'丨', 1000, {}, {0, 0}, vb);
  EXPECT_GT(hb.bounds().height, 3 * hb.bounds().width);
  EXPECT_GT(vb.bounds().width, 3 * vb.bounds().height);
  // The long vowel mark's vertical form is a vertical bar, lying once turned.
  gfx::Path hl, vl;
  horizontal->appendOutline(U'ー', 1000, {}, {0, 0}, hl);
  vertical->appendOutline(U'ー', 1000, {}, {0, 0}, vl);
  EXPECT_GT(hl.bounds().width, 3 * hl.bounds().height);
  EXPECT_GT(vl.bounds().width, 3 * vl.bounds().height);
  EXPECT_EQ(vertical->advance(U'あ', 1000), 1000);
  // The ideographic comma sits low left in horizontal text; its vertical form high right.
  // Turned and drawn with the layout's clockwise quarter turn, it ends at the top right.
  gfx::Path hc, vc;
  horizontal->appendOutline(U'、', 1000, {}, {0, 0}, hc);
  vertical->appendOutline(U'、', 1000, {0, -1, 1, 0}, {0, 0}, vc);
  EXPECT_LT(hc.bounds().x + hc.bounds().width / 2, 500);
  const gfx::Rect c = vc.bounds();
  // On the page: the column runs down from y = 0, its cell spans x from -120 to 880.
  EXPECT_GT(c.x + c.width / 2, 380);   // right half of the cell
  EXPECT_LT(c.y + c.height / 2, 500);  // upper half
}

// A run drawn as glyphs of the font's glyph font shows the outlines of `appendOutline`, under
// each glyph matrix (origins on whole pixels: a raster places glyphs on whole pixels); outside
// a glyph text scope the run is those outlines filled.
TEST_F(FontTest, ARunOfGlyphsShowsTheOutlines) {
  auto font = Font::select({"IPAGothic"});
  ASSERT_TRUE(font);
  const GlyphMatrix upright{}, turned{0, -1, 1, 0}, wide{1.5, 0, 0, 1};
  const std::vector<Font::PlacedChar> run = {
      {U'漢', {20, 120}, upright}, {U'A', {140, 120}, upright}, {U' ', {200, 120}, upright},
      {U'g', {240, 120}, wide},    {U'字', {400, 40}, turned},  {U'漢', {20, 260}, upright}};
  const gfx::Color black{0xFF000000};
  gfx::Recording glyphs({0, 0, 600, 300}), filled({0, 0, 600, 300}), paths({0, 0, 600, 300});
  {
    gfx::GlyphTextScope scope;
    gfx::Graphics g(glyphs);
    g.setAntialias(true);
    font->fillRun(g, 100, run, black);
  }
  {
    gfx::Graphics g(filled);
    g.setAntialias(true);
    font->fillRun(g, 100, run, black);
  }
  {
    gfx::Graphics g(paths);
    g.setAntialias(true);
    gfx::Path outline(gfx::FillMode::Winding);
    for (const Font::PlacedChar& c : run)
      font->appendOutline(c.ch, 100, c.matrix, c.origin, outline);
    g.fillPath(gfx::SolidBrush(black), outline);
  }
  const gfx::Raster a = gfx::rasterize(glyphs, 254), b = gfx::rasterize(paths, 254);
  ASSERT_EQ(a.argb.size(), b.argb.size());
  int inked = 0, differing = 0;
  for (size_t i = 0; i < a.argb.size(); ++i) {
    const int ia = 255 - int(a.argb[i] & 0xFF), ib = 255 - int(b.argb[i] & 0xFF);
    if (ib > 128) ++inked;
    if (std::abs(ia - ib) > 64) ++differing;
  }
  EXPECT_GT(inked, 5000);
  EXPECT_LT(differing, inked / 100);
  const gfx::Raster f = gfx::rasterize(filled, 254);
  int changed = 0;
  for (size_t i = 0; i < b.argb.size(); ++i)
    if (std::abs(int(f.argb[i] & 0xFF) - int(b.argb[i] & 0xFF)) > 8) ++changed;
  EXPECT_LT(changed, inked / 1000);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(FontTest, TextOutlineLaysACharacterRow) {
  const FontRequest gothic{"IPAGothic"};
  EXPECT_DOUBLE_EQ(textWidth("AB漢", gothic, 10), 20);
  gfx::Path one = textOutline("■", gothic, 10, {0, 0});
  gfx::Path row = textOutline("■ ■", gothic, 10, {0, 0});
  EXPECT_NEAR(row.bounds().right() - one.bounds().right(), 15, 1e-9);
  EXPECT_TRUE(textOutline("", gothic, 10, {0, 0}).isEmpty());
  EXPECT_TRUE(textOutline("A", gothic, 0, {0, 0}).isEmpty());
}

TEST_F(FontTest, Utf8DecodesWithReplacement) {
  EXPECT_EQ(toCodePoints("a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80"), U"aé漢😀");
  EXPECT_EQ(toCodePoints("a\xFF"
                         "b\xC3"),
            U"a\uFFFDb\uFFFD");
  EXPECT_EQ(toCodePoints("\xED\xA0\x80x"), U"\uFFFDx");  // an encoded surrogate
}

TEST_F(FontTest, InstalledFamiliesListEachFamilyOnce) {
  const std::vector<InstalledFamily> families = installedFamilies();
  int ipa = 0;
  for (const InstalledFamily& f : families) {
    if (f.name == "IPAGothic") {
      ++ipa;
      EXPECT_EQ(readFontTable(f.file, f.index, "name").empty(), false);
    }
    if (f.name == "Liberation Sans") {
      EXPECT_NE(f.file.find("Regular"), std::string::npos);
    }
  }
  EXPECT_EQ(ipa, 1);
  EXPECT_TRUE(readFontTable("/nonexistent.ttf", 0, "name").empty());
}

}  // namespace
}  // namespace vy::text
