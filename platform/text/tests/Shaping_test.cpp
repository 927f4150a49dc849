// Shaping on the installed fonts (DejaVu, Liberation, IPA and Noto), checked by what must hold
// whatever the shaper: joined Arabic letters are not the face's isolated forms, a Devanagari
// vowel sign stands before its consonant, a character the face lacks comes from a face that has
// it, a variation selector goes with its kanji, and plain scripts keep their own advances.

#include "Shaping.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "Font.h"
#include "FontFace.h"
#include "FontSetup.h"
#include "WorkMeter.h"

namespace vy::text {
namespace {

// The aliases have to be loaded before the first `Font::select`, as one case asks for Arial by its
// Windows name.
class ShapingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf"));
  }
};

// The face's own glyph of a character (its isolated form).
unsigned cmapGlyph(const Font& font, char32_t ch) {
  // A FreeType face must not be used by two threads at once, so its mutex is held for the lookup.
  std::lock_guard lock(font.face()->mutex());
  return FT_Get_Char_Index(font.face()->ftFace(), ch);
}

// Copies the glyphs of the cluster that character `i` starts. A joined character has the range 0
// to 0 and gives an empty list.
std::vector<ShapedGlyph> glyphsOf(const Shaping& s, size_t i) {
  return {s.glyphs.begin() + s.chars[i].glyphBegin, s.glyphs.begin() + s.chars[i].glyphEnd};
}

// Each case pairs a line with a check of what must hold for it. The checks are lambdas without
// captures, so they fit a function pointer and get the font and the shaping as arguments.
TEST_F(ShapingTest, ScriptsAreDrawnAsWritten) {
  const struct {
    const char* what;
    const char* family;
    std::u32string line;
    void (*check)(const Font& font, const Shaping& s);
  } cases[] = {
      {"Arabic letters in their joined forms", "DejaVu Sans", U"سلم",
       [](const Font& font, const Shaping& s) {
         // One glyph for each letter: these three join but form no ligature, so each starts its
         // own cluster.
         ASSERT_EQ(s.glyphs.size(), 3u);
         for (size_t i = 0; i < 3; ++i) {
           ASSERT_TRUE(s.chars[i].shaped) << i;
           for (const ShapedGlyph& g : glyphsOf(s, i))
             EXPECT_NE(g.glyph, cmapGlyph(font, U"سلم"[i])) << "isolated form of letter " << i;
         }
       }},
      {"Arabic in Arial from a face that has it", "Arial", U"مرحبا",
       [](const Font& font, const Shaping& s) {
         EXPECT_TRUE(s.missing.empty());
         ASSERT_FALSE(s.glyphs.empty());
         for (const ShapedGlyph& g : s.glyphs) {
           // The alias leads Arial to Liberation Sans, and the glyphs are expected from a fallback
           // instead.
           EXPECT_NE(g.font, &font);
           EXPECT_NE(g.glyph, 0u);
           EXPECT_TRUE(g.font->hasCharacter(U'م'));
         }
       }},
      {"a Devanagari vowel sign before its consonant", "DejaVu Sans", U"कि",
       [](const Font&, const Shaping& s) {
         ASSERT_TRUE(s.chars[0].shaped);
         // Consonant and sign form one cluster, so both glyphs belong to character 0.
         EXPECT_TRUE(s.chars[1].joined);
         const std::vector<ShapedGlyph> g = glyphsOf(s, 0);
         ASSERT_EQ(g.size(), 2u);
         const unsigned ka = cmapGlyph(*g[0].font, U'क');
         // Finds the consonant by its glyph, whichever place it has. If neither glyph is the
         // consonant's, `consonant` is the second one and the next expectation fails.
         const ShapedGlyph& consonant = g[0].glyph == ka ? g[0] : g[1];
         const ShapedGlyph& sign = g[0].glyph == ka ? g[1] : g[0];
         EXPECT_EQ(consonant.glyph, ka);
         EXPECT_LT(sign.x, consonant.x);
       }},
      {"Thai from a face that has it, every letter drawn", "DejaVu Sans", U"ภาษาไทย",
       [](const Font& font, const Shaping& s) {
         EXPECT_TRUE(s.missing.empty());
         EXPECT_GE(s.glyphs.size(), 7u);
         for (const ShapedGlyph& g : s.glyphs) EXPECT_NE(g.font, &font);
       }},
      {"Chinese in a Japanese face: its own glyphs and advances", "IPAGothic", U"中文字",
       [](const Font& font, const Shaping& s) {
         // Plain characters leave `shapeText` before any shaping: no glyphs, just a font for each
         // character.
         EXPECT_TRUE(s.glyphs.empty());
         for (const ShapedChar& c : s.chars) EXPECT_EQ(c.font, &font);
       }},
      {"a kanji with a variation selector: one glyph, one em", "IPAGothic", U"葛\U000E0100飾",
       [](const Font& font, const Shaping& s) {
         ASSERT_TRUE(s.chars[0].shaped);
         EXPECT_TRUE(s.chars[1].joined);
         EXPECT_EQ(glyphsOf(s, 0).size(), 1u);
         EXPECT_DOUBLE_EQ(s.chars[0].advanceEm, 1.0);
         EXPECT_TRUE(s.missing.empty());
         // The kanji after it keeps its own glyph and advance.
         ASSERT_TRUE(s.chars[2].shaped);
         EXPECT_DOUBLE_EQ(s.chars[2].advanceEm, 1.0);
         EXPECT_EQ(glyphsOf(s, 2)[0].glyph, cmapGlyph(font, U'飾'));
       }},
      {"Latin keeps its own glyphs and advances (no kerning, no ligatures)", "DejaVu Sans",
       U"AVA fi",
       [](const Font& font, const Shaping& s) {
         EXPECT_TRUE(s.glyphs.empty());
         for (const ShapedChar& c : s.chars) EXPECT_EQ(c.font, &font);
       }},
      {"a character no face has is left out and named", "DejaVu Sans", U"a\U0010FFFDb",
       [](const Font&, const Shaping& s) {
         // U+10FFFD is a private-use character, not a formatting control, so without a face it
         // counts as missing.
         EXPECT_TRUE(s.chars[1].missing);
         EXPECT_EQ(s.missing, U"\U0010FFFD");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Held until the check is done, because the shaping points to the font without owning it.
    std::shared_ptr<const Font> font = Font::select({c.family});
    ASSERT_TRUE(font);
    const Shaping s = shapeText(*font, c.line, Direction::Auto);
    // The checks index `chars` by position, so the count is settled first.
    ASSERT_EQ(s.chars.size(), c.line.size());
    c.check(*font, s);
  }
}

// The levels of "a אב b" are {0, 0, 1, 1, 0, 0}: just the two Hebrew letters swap. Latin inside a
// right-to-left line gets level 2 and is reversed twice, so it still reads forwards.
TEST_F(ShapingTest, MixedLinesFollowTheBidirectionalAlgorithm) {
  const struct {
    const char* what;
    std::u32string line;
    Direction direction;
    std::vector<size_t> order;  // logical indices from left to right
  } cases[] = {
      {"Hebrew with numbers: the first letter rightmost, digits left to right",
       U"אב 12",
       Direction::Auto,
       {3, 4, 2, 1, 0}},
      {"Hebrew inside a left-to-right line", U"a אב b", Direction::Auto, {0, 1, 3, 2, 4, 5}},
      {"Latin inside a right-to-left line", U"אב ab", Direction::RightToLeft, {3, 4, 2, 1, 0}},
      {"Latin alone stays as it is", U"abc", Direction::Auto, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visualOrder(bidiLevels(c.line, c.direction)), c.order) << c.what;
  }
  // The digits come first but have no strong direction, so the Hebrew letter decides; in the next
  // line the "a" does.
  EXPECT_TRUE(isRightToLeftParagraph(U"12 אב", Direction::Auto));
  EXPECT_FALSE(isRightToLeftParagraph(U"a אב", Direction::Auto));
  EXPECT_FALSE(hasRightToLeft(U"abc 葛"));
}

// Names that resolve to one face share one font; each new name is charged its lookup, once.
TEST_F(ShapingTest, FontNamesAreLookedUpOnceAndShareTheirFace) {
  struct Meter final : gfx::WorkMeter {
    int64_t fonts = 0;
    bool charge(const char* what, int64_t units) override {
      // Other kinds of work may be charged to the same meter, so just the font lookups are added
      // up.
      if (std::string(what) == "font") fonts += units;
      return true;
    }
  } meter;
  // The meter is declared before its scope and so outlives it; the same holds for `refusing`
  // below.
  gfx::WorkMeterScope scope(&meter);
  std::shared_ptr<const Font> a = Font::select({"No Such Family A"});
  std::shared_ptr<const Font> b = Font::select({"No Such Family B"});
  std::shared_ptr<const Font> again = Font::select({"No Such Family A"});
  ASSERT_TRUE(a);
  // Compares pointers: both unknown names must end at the very same font object.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, again);
  // Three calls, two new names. The count holds only while no earlier test in the process has
  // looked up these names.
  EXPECT_EQ(meter.fonts, 2 * kLookupUnits);

  struct Refusing final : gfx::WorkMeter {
    bool charge(const char*, int64_t) override { return false; }
  } refusing;
  gfx::WorkMeterScope refused(&refusing);
  // A name not seen before needs a charge; when the meter refuses it, the result is null rather
  // than a fallback font.
  EXPECT_FALSE(Font::select({"No Such Family C"}));
  EXPECT_TRUE(Font::select({"No Such Family A"}));  // looked up before: free
}

}  // namespace
}  // namespace vy::text
