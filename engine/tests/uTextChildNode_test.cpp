// Text layout on IPAGothic, which is monospaced: at a font size of 100 (10 mm, precision
// factor 1) a half-width character advances 50 and a full-width one 100, so every expected
// position is plain arithmetic. Blocks use 254 dpi: bare numbers are tenths of a millimetre.

#include "uTextChildNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FontSetup.h"
#include "Output.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uNodeFont.h"
#include "uSvgChildNode.h"

namespace vy {
namespace {

using test::GfxCall;
using test::RecordingGraphics;

// Lays out the first "text" element of a block as the drawing node's handler does, keeping
// the layouter for its positions.
struct Laid {
  explicit Laid(const std::string& body, EnumSvgEditor editor = SVG_EDITOR_DEFAULT,
                bool inkscape = false)
      : node(0), recording({0, 0, 2000, 2000}), layouter(inkscape) {
    static const bool aliases = text::loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf");
    EXPECT_TRUE(aliases);
    EXPECT_TRUE(doc.loadXml("<svg xmlns:sodipodi='urn:sodipodi'>" + body + "</svg>"))
        << doc.parseError();
    node.attr().css.dpi = 254;
    node.setSvgEditor(editor);
    RecordingGraphics g(recording);
    XmlDocument empty;
    empty.loadXml("<svg/>");
    node.readNodes(empty.documentElement(), g);  // gives the node its graphics
    for (XmlNode child = doc.documentElement().firstChild(); child; child = child.nextSibling()) {
      if (child.nodeName() == "font") {
        node.readChild(child);
      } else if (child.nodeName() == "text") {
        CSvgAttr attr(node.attr(), &node);
        CSvgAttr::AttrList list;
        for (XmlAttribute& a : child.attributes()) list.emplace_back(a.name, a.value);
        attr.readAttrs(list);
        layouter.addPath(node, child, attr);
        break;
      }
    }
    calls = g.only(GfxCall::Fill);
    draws = calls.size() + g.only(GfxCall::Glyphs).size();
  }
  // The page at 254 dpi: one pixel per unit.
  uint32_t pixel(int x, int y) const {
    if (raster.isEmpty()) raster = gfx::rasterize(recording, 254);
    return raster.pixel(x, y).argb;
  }
  // The smallest rectangle holding every pixel that is not white.
  gfx::Rect inkBox() const {
    pixel(0, 0);
    int x0 = 2000, y0 = 2000, x1 = -1, y1 = -1;
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 2000; ++x)
        if (raster.pixel(x, y).argb != 0xFFFFFFFF) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
  }
  std::vector<double> xs() const {
    std::vector<double> out;
    for (const RTextPosition& p : layouter.drawnPositions()) out.push_back(p.x);
    return out;
  }
  std::vector<double> ys() const {
    std::vector<double> out;
    for (const RTextPosition& p : layouter.drawnPositions()) out.push_back(p.y);
    return out;
  }

  XmlDocument doc;
  CSvgChildNode node;
  gfx::Recording recording;
  CTextChildNode2 layouter;
  std::vector<GfxCall> calls;  // fills (decorations, SVG-font glyphs, styled runs)
  size_t draws = 0;            // fills and glyph runs
  mutable gfx::Raster raster;
};

std::string text(const std::string& attributes, const std::string& content) {
  return "<text font-family='IPAGothic' font-size='100' " + attributes + ">" + content + "</text>";
}

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(TextSpaces, CollapseAsTheLayoutCountsThem) {
  const struct {
    std::u16string text, before, expected;
  } cases[] = {
      {u"a  b", u"", u"a b"}, {u"a\t\n\r\u2003b", u"", u"a b"},
      {u" b", u"a ", u"b"},  // follows text ending in a space: loses its space
      {u" b", u"a", u" b"},   {u"   ", u"a ", u""},  // white space only after a space: nothing
      {u"   ", u"a", u""},                           // one space alone becomes empty
      {u"a  ", u"", u"a "},                          // trailing spaces stay (as one)
      {u"", u"x", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(collapseTextSpaces(c.text, c.before), c.expected)
        << std::string(c.text.begin(), c.text.end());
}

TEST(TextLayout, HorizontalPositions) {
  const struct {
    const char* what;
    std::string body;
    std::vector<double> xs;
  } cases[] = {
      {"advances", text("", "A漢B"), {0, 50, 150, 200}},
      {"two spaces are one", text("", "A  B"), {0, 50, 100, 150}},
      {"x wins over dx", text("x='10' dx='5'", "AB"), {10, 60, 110}},
      // The text's x list (inherited from the block: 0) places the first character; dx moves
      // the ones after it.
      {"dx per character", text("dx='5 6 7'", "ABC"), {0, 56, 113, 163}},
      {"dx of a tspan", text("", "A<tspan dx='5 6'>BC</tspan>"), {0, 55, 111, 161}},
      {"x list per character, the last places the pen",
       text("x='0 200 300 1000'", "ABC"),
       {0, 200, 300, 1000}},
      {"x list shorter than the text", text("x='0 200'", "ABC"), {0, 200, 250, 300}},
      {"letter spacing", text("letter-spacing='10'", "AB"), {0, 60, 120}},
      {"font stretch", text("font-stretch='expanded'", "AB"), {0, 85, 170}},
      {"anchor middle", text("x='100' text-anchor='middle'", "AB"), {50, 100, 150}},
      {"anchor end", text("x='100' text-anchor='end'", "AB"), {0, 50, 100}},
      {"textLength equal to the width", text("textLength='150'", "ABC"), {0, 50, 100, 150}},
      {"textLength spacing", text("textLength='300'", "ABC"), {0, 125, 250, 300}},
      {"textLength spacing and glyphs",
       text("textLength='300' lengthAdjust='spacingAndGlyphs'", "ABC"),
       {0, 100, 200, 300}},
      {"zero width is not adjusted", text("textLength='300'", ""), {}},
      {"a tspan continues the pen", text("", "A<tspan>B</tspan>C"), {0, 50, 100, 150}},
      {"nested tspans",
       text("", "A<tspan>B<tspan>C</tspan>D</tspan>E"),
       {0, 50, 100, 150, 200, 250}},
      {"tspan with x starts a chunk",
       text("", "AB<tspan x='500'>C</tspan>D"),
       {0, 50, 100, 500, 550, 600}},
      {"tspan textLength",
       text("", "A<tspan textLength='200'>BC</tspan>D"),
       {0, 50, 200, 250, 300}},
      {"tspan textLength not above 0",
       text("", "A<tspan textLength='-5'>BC</tspan>D"),
       {0, 50, 100, 150, 200}},
  };
  for (const auto& c : cases) {
    Laid laid(c.body);
    EXPECT_THAT(laid.xs(), ElementsAreArray(c.xs)) << c.what;
  }
}

TEST(TextLayout, DyMovesOnlyTheFirstCharacter) {
  Laid laid(text("y='100'", "A<tspan dy='3 4 5'>BCD</tspan>"));
  EXPECT_THAT(laid.ys(), ElementsAre(100, 103, 103, 103, 103));
  Laid lists(text("y='100 200'", "ABC"));
  EXPECT_THAT(lists.ys(), ElementsAre(100, 200, 200, 200));
}

TEST(TextLayout, PrecisionFactorFollowsTheFontSize) {
  // 99 (under 10 mm): outlines 100 times larger, at 7425 points (9900 pixels): the advance of
  // a half-width character is 4950 pixels, 49.5 page units.
  Laid small("<text font-family='IPAGothic' font-size='99'>AA</text>");
  EXPECT_THAT(small.xs(), ElementsAre(0, 49.5, 99));
  EXPECT_EQ(small.layouter.textPathSeido(), 100);
  Laid large("<text font-family='IPAGothic' font-size='100'>AA</text>");
  EXPECT_EQ(large.layouter.textPathSeido(), 1);
  // 33 at 96 dpi = 87.3125: 6548 points, 8731 pixels, half width 4365.5 rounds to 4366.
  Laid odd("<text font-family='IPAGothic' font-size='87.3125'>AA</text>");
  EXPECT_THAT(odd.xs(), ElementsAre(0, 43.66, 87.32));
}

TEST(TextLayout, TspansNestedTooDeepAreSkipped) {
  // As deep as the drawing node nests elements; far deeper ends the walk there, not the stack.
  for (int levels : {CSvgChildNode::maxDepth + 5, 100000}) {
    std::string content;
    for (int i = 0; i < levels; ++i) content += "A<tspan>";
    for (int i = 0; i < levels; ++i) content += "</tspan>";
    Laid laid(text("", content));
    // One letter per level read, and the pen after the last one.
    EXPECT_EQ(laid.xs().size(), size_t(CSvgChildNode::maxDepth + 2)) << levels;
  }
}

TEST(TextLayout, FontSizeNotAboveZeroDrawsNothing) {
  for (const char* size : {"0", "-10"}) {
    Laid laid("<text font-family='IPAGothic' font-size='" + std::string(size) + "'>AB</text>");
    EXPECT_EQ(laid.draws, 0u) << size;
    EXPECT_THAT(laid.xs(), ElementsAre(0, 0, 0)) << size;
  }
}

TEST(TextLayout, RunsAreFilledInTheirOwnStyle) {
  // Full blocks fill their cells: each cell's middle shows its run's colour.
  Laid laid(text("y='500' fill='#ff0000'", "■■<tspan fill='#0000ff'>■</tspan>■"));
  EXPECT_EQ(laid.draws, 3u);
  EXPECT_EQ(laid.pixel(50, 460), 0xFFFF0000);
  EXPECT_EQ(laid.pixel(150, 460), 0xFFFF0000);
  EXPECT_EQ(laid.pixel(250, 460), 0xFF0000FF);
  EXPECT_EQ(laid.pixel(350, 460), 0xFFFF0000);
  EXPECT_EQ(laid.pixel(450, 460), 0xFFFFFFFF);
  // A stroked run goes as one path, filled and stroked in its own style.
  Laid stroked(text("y='500' fill='#ff0000' stroke='#00ff00' stroke-width='2'", "■■"));
  ASSERT_EQ(stroked.calls.size(), 1u);
  EXPECT_EQ(stroked.calls[0].color.argb, 0xFFFF0000);
  EXPECT_EQ(stroked.calls[0].fillMode, gfx::FillMode::Winding);
  EXPECT_EQ(stroked.pixel(50, 460), 0xFFFF0000);
}

TEST(TextLayout, BlanksHaveNoOutline) {
  Laid laid(text("", "A B"));
  EXPECT_EQ(laid.draws, 1u);
  Laid blank(text("", "   "));
  EXPECT_EQ(blank.draws, 0u);
}

TEST(TextLayout, UnknownFamiliesFallBackToAnInstalledFont) {
  Laid laid("<text font-family='No Such Family 123' font-size='100' y='500'>AB</text>");
  EXPECT_EQ(laid.draws, 1u);
  EXPECT_GT(laid.xs().back(), 0);
  EXPECT_GT(laid.inkBox().width, 50);
}

TEST(TextLayout, CharactersBeyondTheBmpAreOneGlyph) {
  // U+20B9F (a CJK extension B character): its advance on the high surrogate, none on the low.
  Laid laid(text("",
                 "A\xF0\xA0\xAE\x9F"
                 "B"));
  const std::vector<double> xs = laid.xs();
  ASSERT_EQ(xs.size(), 5u);
  EXPECT_EQ(xs[1], 50);
  EXPECT_GT(xs[2], xs[1]);  // the high surrogate advances by the character's width
  EXPECT_EQ(xs[3], xs[2]);  // the low surrogate adds nothing
  EXPECT_EQ(xs[4], xs[3] + 50);
}

// Liberation Mono has Hebrew and Latin at 60 a character (font size 100); right-to-left text
// is laid in its visual order, each character keeping its advance, the pen at the line's end.
TEST(TextLayout, RightToLeftLinesInTheirVisualOrder) {
  auto mono = [](const std::string& attributes, const std::string& content) {
    return "<text font-family='Liberation Mono' font-size='100' " + attributes + ">" + content +
           "</text>";
  };
  const struct {
    const char* what;
    std::string body;
    std::vector<double> xs;
  } cases[] = {
      {"Hebrew with numbers: the first letter rightmost, its digits left to right",
       mono("", "אבג 12"),
       {300, 240, 180, 120, 0, 60, 360}},
      {"Hebrew inside a left-to-right line",
       mono("direction='ltr'", "ab אב cd"),
       {0, 60, 120, 240, 180, 300, 360, 420, 480}},
      {"direction rtl: text-anchor start is the right end",
       mono("x='1000' direction='rtl'", "אב"),
       {940, 880, 1000}},
      {"Latin alone is laid as before",
       mono("direction='rtl' text-anchor='end'", "ab"),
       {0, 60, 120}},
  };
  for (const auto& c : cases) EXPECT_THAT(Laid(c.body).xs(), ElementsAreArray(c.xs)) << c.what;
}

TEST(TextLayout, AVariationSelectorTakesNoRoom) {
  // U+E0100 after the kanji: two UTF-16 units, neither advancing.
  Laid laid(text("",
                 "葛"
                 "\xF3\xA0\x84\x80"
                 "飾区"));
  EXPECT_THAT(laid.xs(), ElementsAre(0, 100, 100, 100, 200, 300));
  EXPECT_EQ(laid.draws, 1u);
}

TEST(TextLayout, ArabicInArialIsDrawnFromAFaceThatHasIt) {
  Laid laid("<text font-family='Arial' font-size='100' y='500'>مرحبا</text>");
  EXPECT_GT(laid.xs().back(), 100);
  EXPECT_GT(laid.inkBox().width, 100);
}

TEST(TextLayout, VerticalText) {
  Laid laid(text("x='500' y='0' writing-mode='tb'", "あいA"));
  EXPECT_THAT(laid.xs(), ElementsAre(500, 500, 500, 500));
  EXPECT_THAT(laid.ys(), ElementsAre(0, 100, 200, 250));
  EXPECT_EQ(laid.layouter.drawnPositions()[0].angle, 90);
  // The column is centred on x: the upright glyphs lie on both sides of it, below y.
  EXPECT_EQ(laid.draws, 1u);
  const gfx::Rect box = laid.inkBox();
  EXPECT_GT(box.x, 500 - 50);
  EXPECT_LT(box.right(), 500 + 55);
  EXPECT_GE(box.y, 0);
  EXPECT_LE(box.bottom(), 250);

  Laid middle(text("x='500' y='100' writing-mode='tb' text-anchor='middle'", "あい"));
  EXPECT_THAT(middle.ys(), ElementsAre(0, 100, 200));
}

TEST(TextLayout, LetterSpacingRunsDownAColumnAsAcrossALine) {
  for (const std::string spacing : {"0", "10", "-20"}) {
    SCOPED_TRACE(spacing);
    Laid across(text("letter-spacing='" + spacing + "'", "\u5c71\u7530\u592a\u90ce\u69d8"));
    Laid down(text("x='500' writing-mode='tb' letter-spacing='" + spacing + "'",
                   "\u5c71\u7530\u592a\u90ce\u69d8"));
    const std::vector<double> xs = across.xs(), ys = down.ys();
    ASSERT_EQ(xs.size(), 6u);
    ASSERT_EQ(ys.size(), 6u);
    for (size_t i = 1; i < xs.size(); ++i) {
      EXPECT_EQ(xs[i] - xs[i - 1], 100 + std::stod(spacing)) << i;
      EXPECT_EQ(ys[i] - ys[i - 1], xs[i] - xs[i - 1]) << i;
    }
  }
  // A character outside the Basic Multilingual Plane is spaced once: its low half adds nothing.
  Laid pair(text("x='500' writing-mode='tb' letter-spacing='10'", "A\U00029E3DB"));
  const std::vector<double> ys = pair.ys();
  ASSERT_EQ(ys.size(), 5u);
  EXPECT_EQ(ys[1], 60);
  EXPECT_EQ(ys[3], ys[2]);
  EXPECT_EQ(ys[4], ys[3] + 60);
}

TEST(TextLayout, Decorations) {
  // Underline: from the first to the pen, S/30 below the baseline, S/18 + one outline pixel.
  Laid under(text("y='500' text-decoration='underline'", "AB"));
  ASSERT_EQ(under.calls.size(), 1u);
  const gfx::Rect u = under.calls[0].bounds;
  EXPECT_DOUBLE_EQ(u.x, 0);
  EXPECT_DOUBLE_EQ(u.width, 100);
  EXPECT_DOUBLE_EQ(u.y, 500 + 100.0 / 30);
  EXPECT_NEAR(u.height, 100.0 / 18 + 1, 1e-9);
  Laid through(text("y='500' text-decoration='line-through'", "AB"));
  ASSERT_EQ(through.calls.size(), 1u);
  EXPECT_DOUBLE_EQ(through.calls[0].bounds.y, 500 - 100 / 2.5);
  // Vertical text: no underline; a line-through one column wide has no width and draws nothing.
  for (const char* decoration : {"underline", "line-through"}) {
    Laid vertical(
        text("writing-mode='tb' text-decoration='" + std::string(decoration) + "'", "あい"));
    EXPECT_EQ(vertical.calls.size(), 0u) << decoration;
    EXPECT_EQ(vertical.draws, 1u) << decoration;
  }
}

TEST(TextLayout, RotateTurnsEachRunAboutItsStart) {
  Laid laid(text("x='100' y='100' rotate='90'", "■"));
  const gfx::Rect box = laid.inkBox();
  // Turned clockwise: the square above the baseline to the right of (100, 100) now lies right
  // of x and below y.
  EXPECT_GT(box.x, 100 - 1e-6);
  EXPECT_GT(box.y, 100 - 1e-6);
  EXPECT_LT(box.right(), 200);
}

TEST(TextLayout, InkscapeLines) {
  const std::string body =
      "<text x='10' y='100' font-family='IPAGothic' font-size='100' "
      "sodipodi:linespacing='125%' text-anchor='middle'>"
      "<tspan sodipodi:role='line' x='300' y='100'>AB</tspan>"
      "<tspan sodipodi:role='line' x='300' y='300'>ABCD</tspan>"
      "<tspan sodipodi:role='line' fill='#ff0000'>AB</tspan></text>";
  Laid laid(body, SVG_EDITOR_INKSCAPE);
  // Each line is centred on its own: 300 - 50, 300 - 100, then one line step (125) lower.
  EXPECT_THAT(laid.xs(), ElementsAre(250, 300, 350, 200, 250, 300, 350, 400, 250, 300, 350));
  EXPECT_THAT(laid.ys(), ElementsAre(100, 100, 100, 300, 300, 300, 300, 300, 425, 425, 425));
  EXPECT_EQ(laid.draws, 3u);
  // The third line in its own fill, the first in the parent's.
  EXPECT_EQ(laid.pixel(262, 425 - 30), 0xFFFF0000);
  EXPECT_EQ(laid.pixel(262, 100 - 30), 0xFF000000);
  // Outside Inkscape documents the role means nothing: one chunk, continued lines.
  Laid plain(body, SVG_EDITOR_DEFAULT);
  EXPECT_EQ(plain.ys()[8], 300);
}

TEST(TextLayout, SvgFontGlyphs) {
  // Units per em 1000, advance 500: at font size 100 each glyph is scaled by 0.1.
  const std::string font =
      "<font horiz-adv-x='500'><font-face font-family='Boxes' units-per-em='1000'/>"
      "<missing-glyph d='M0 0 L 100 0 L 100 100 Z'/>"
      "<glyph unicode='a' d='M0 0 H 400 V 400 H 0 Z'/>"
      "<glyph unicode='b' horiz-adv-x='1000' d='M0 0 H 800 V 800 H 0 Z'/>"
      "<glyph unicode='B' d='M0 0 H 200 V 200 H 0 Z'/></font>";
  Laid laid(font + "<text font-family='boxes' font-size='100' y='500'>aAbBc</text>");
  EXPECT_THAT(laid.xs(), ElementsAre(0, 50, 100, 200, 250, 300));
  ASSERT_EQ(laid.calls.size(), 1u);
  const std::vector<gfx::Point>& points = laid.calls[0].points;
  // Five figures: a, A (a's glyph, found without regard to case), b, B (its own), c (missing).
  EXPECT_EQ(laid.calls[0].figures, 5);
  // The glyphs stand on the baseline: y up in the font, y down on the page.
  const gfx::Rect box = laid.calls[0].bounds;
  EXPECT_DOUBLE_EQ(box.bottom(), 500);
  EXPECT_DOUBLE_EQ(box.y, 500 - 80);
  EXPECT_DOUBLE_EQ(box.right(), 250 + 10);
  EXPECT_FALSE(points.empty());
}

TEST(TextLayout, TheFirstSvgFontOfAFamilyIsUsed) {
  const std::string first =
      "<font horiz-adv-x='500'><font-face font-family='Twice'/>"
      "<glyph unicode='a' d='M0 0 H 400 V 400 H 0 Z'/></font>";
  const std::string second =
      "<font horiz-adv-x='900'><font-face font-family='Twice'/>"
      "<glyph unicode='a' d='M0 0 H 800 V 800 H 0 Z'/></font>";
  Laid laid(first + second + "<text font-family='Twice' font-size='100'>aa</text>");
  EXPECT_THAT(laid.xs(), ElementsAre(0, 50, 100));
}

TEST(TextLayout, SvgFontsWithoutFaceOrFamilyAreNotUsed) {
  const std::string glyphs = "<glyph unicode='a' d='M0 0 H 400 V 400 H 0 Z'/>";
  // No font-face, and a font-face without its own family: the default family is untouched.
  for (const std::string& font : {"<font horiz-adv-x='500'>" + glyphs + "</font>",
                                  "<font horiz-adv-x='500'><font-face/>" + glyphs + "</font>"}) {
    Laid laid(font + "<text font-size='100'>aa</text>");
    EXPECT_THAT(laid.xs(), ElementsAre(0, 50, 100)) << font;
  }
}

}  // namespace
}  // namespace vy
