// Text areas on IPAGothic, which is monospaced: at a font size of 100 (10 mm, precision factor
// 1) a half-width character advances 50 and a full-width one 100, at 40 and 60 (precision
// factor 10) half-width characters advance 20 and 30, so every break position is plain
// arithmetic. Blocks use 254 dpi: bare numbers are tenths of a millimetre, and the raster at
// 254 dpi has one pixel per unit.

#include "uTextAreaNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontSetup.h"
#include "Output.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uSvgChildNode.h"
#include "uViewerContext.h"

namespace vy {
namespace {

using test::GfxCall;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int kPage = 1000;

// Lays out the first "textArea" element of a block as the drawing node's handler does, keeping
// the layouter for its positions.
struct Area {
  explicit Area(const std::string& body, EnumSvgEditor editor = SVG_EDITOR_DEFAULT,
                CViewerContext* context = nullptr)
      : node(0, context), recording({0, 0, kPage, kPage}) {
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
    XmlNode area = doc.documentElement().firstChild();
    CSvgAttr attr(node.attr(), &node);
    CSvgAttr::AttrList list;
    for (XmlAttribute& a : area.attributes()) list.emplace_back(a.name, a.value);
    attr.readAttrs(list);
    layouter.addPath(node, area, attr);
    fills = g.only(GfxCall::Fill);
    glyphRuns = g.only(GfxCall::Glyphs).size();
  }
  std::vector<double> xs() const {
    std::vector<double> out;
    for (const RTextAreaPosition& p : layouter.drawnPositions()) out.push_back(p.x);
    return out;
  }
  std::vector<double> ys() const {
    std::vector<double> out;
    for (const RTextAreaPosition& p : layouter.drawnPositions()) out.push_back(p.y);
    return out;
  }
  // Rows (or columns) of the page that hold ink, as bands [first, last].
  std::vector<std::pair<int, int>> inkBands(bool rows) const {
    const gfx::Raster raster = gfx::rasterize(recording, 254);
    std::vector<std::pair<int, int>> bands;
    for (int i = 0; i < kPage; ++i) {
      bool ink = false;
      for (int j = 0; j < kPage && !ink; ++j)
        ink = (rows ? raster.pixel(j, i) : raster.pixel(i, j)).argb != 0xFFFFFFFF;
      if (!ink) continue;
      if (!bands.empty() && bands.back().second == i - 1) bands.back().second = i;
      else bands.emplace_back(i, i);
    }
    return bands;
  }
  std::vector<std::pair<int, int>> inkRows() const { return inkBands(true); }
  std::vector<std::pair<int, int>> inkColumns() const { return inkBands(false); }

  XmlDocument doc;
  CSvgChildNode node;
  gfx::Recording recording;
  CTextAreaNode layouter;
  std::vector<GfxCall> fills;  // runs drawn as paths, and decorations
  size_t glyphRuns = 0;        // runs drawn as glyphs of the font's glyph font
};

// An area at (x, y) of the given size in IPAGothic.
std::string area(const std::string& box, const std::string& content,
                 const std::string& more = "font-size='100'") {
  return "<textArea font-family='IPAGothic' " + more + " " + box + ">" + content + "</textArea>";
}

TEST(TextArea, LineBreaking) {
  const struct {
    const char* what;
    std::string body;
    std::vector<double> xs, ys;  // every position and the pen, as drawn
  } cases[] = {
      {"a word that passes the edge moves whole; the space stays",
       area("x='0' y='0' width='275' height='500'", "AB CDE"),
       {0, 50, 100, 0, 50, 100, 150},
       {100, 100, 100, 200, 200, 200, 200}},
      {"a space that passes the edge stays on its line",
       area("x='0' y='0' width='120' height='500'", "AB CD"),
       {0, 50, 100, 0, 50, 100},
       {100, 100, 100, 200, 200, 200}},
      {"narrower than a letter: each letter on its own line (the first line is empty)",
       area("x='0' y='0' width='30' height='500'", "ABC"),
       {0, 0, 0, 50},
       {100, 200, 300, 300}},
      {"a word that starts its line moves letter by letter",
       area("x='0' y='0' width='175' height='500'", "ABCDEFG"),
       {0, 50, 100, 0, 50, 100, 0, 50},
       {100, 100, 100, 200, 200, 200, 300, 300}},
      {"a word whose first letter is the area's second character moves letter by letter",
       area("x='0' y='0' width='175' height='500'", "1ABC"),
       {0, 50, 100, 0, 50},
       {100, 100, 100, 200, 200}},
      {"from the third character on it moves whole",
       area("x='0' y='0' width='225' height='500'", "12ABC"),
       {0, 50, 0, 50, 100, 150},
       {100, 100, 200, 200, 200, 200}},
      {"a digit breaks alone",
       area("x='0' y='0' width='225' height='500'", "AB 1234"),
       {0, 50, 100, 150, 0, 50, 100, 150},
       {100, 100, 100, 100, 200, 200, 200, 200}},
      {"Japanese breaks before the ideographic full stop",
       area("x='0' y='0' width='350' height='500'", "あいう。えお"),
       {0, 100, 200, 0, 100, 200, 300},
       {100, 100, 100, 200, 200, 200, 200}},
      {"and before the ideographic comma",
       area("x='0' y='0' width='250' height='500'", "あい、う"),
       {0, 100, 0, 100, 200},
       {100, 100, 200, 200, 200}},
      {"a letter run of an earlier run does not move with its later part",
       area("x='0' y='0' width='175' height='500'", "AB<tspan>CDE</tspan>"),
       {0, 50, 0, 50, 100, 150},
       {100, 100, 200, 200, 200, 200}},
      {"tbreak starts the next word at the left edge",
       area("x='30' y='0' width='1000' height='500'", "AB <tbreak/>CD"),
       {30, 80, 130, 30, 80, 130},
       {100, 100, 100, 200, 200, 200}},
      {"two tbreaks in a row add no empty line",
       area("x='0' y='0' width='1000' height='500'", "AB<tbreak/><tBreak/>CD"),
       {0, 50, 0, 50, 100},
       {100, 100, 200, 200, 200}},
      {"control characters have no width; leading white space goes",
       area("x='0' y='0' width='1000' height='500'", "\n  AB\n C"),
       {0, 50, 100, 100, 150, 200},
       {100, 100, 100, 100, 100, 100}},
      {"anchor middle shifts both lines by half of pen minus first",
       area("x='500' y='0' width='275' height='500' text-anchor='middle'", "AB CDE"),
       {425, 475, 525, 425, 475, 525, 575},
       {100, 100, 100, 200, 200, 200, 200}},
      {"a right-to-left paragraph starts at the right edge (Liberation Mono: 60 a letter)",
       "<textArea font-family='Liberation Mono' font-size='100' x='0' y='0' width='500' "
       "height='500'>אב גד</textArea>",
       {440, 380, 320, 260, 200, 300},
       {100, 100, 100, 100, 100, 100}},
      {"and wraps whole words, each line from the right edge",
       "<textArea font-family='Liberation Mono' font-size='100' x='0' y='0' width='250' "
       "height='500'>אב גד</textArea>",
       {190, 130, 70, 190, 130, 120},
       {100, 100, 100, 200, 200, 200}},
      {"letter spacing counts towards the edge",
       area("x='0' y='0' width='200' height='500' letter-spacing='20'", "AB CD"),
       {0, 70, 140, 0, 70, 140},
       {100, 100, 100, 200, 200, 200}},
  };
  for (const auto& c : cases) {
    Area laid(c.body);
    EXPECT_THAT(laid.xs(), ElementsAreArray(c.xs)) << c.what;
    EXPECT_THAT(laid.ys(), ElementsAreArray(c.ys)) << c.what;
  }
}

TEST(TextArea, LineHeights) {
  // Sizes 40 and 60: half-width advances 20 and 30.
  Area mixed(area("x='0' y='0' width='1000' height='500'",
                  "AB<tspan font-size='60'>CD</tspan><tbreak/>E", "font-size='40'"));
  EXPECT_THAT(mixed.xs(), ElementsAre(0, 20, 40, 70, 0, 20));
  EXPECT_THAT(mixed.ys(), ElementsAre(60, 60, 60, 60, 100, 100));
  // "line-increment" is not inherited: the tspan sets its own.
  Area increment(area("x='0' y='0' width='1000' height='500'",
                      "AB<tspan font-size='60' line-increment='50'>CD</tspan><tbreak/>E",
                      "font-size='40' line-increment='50'"));
  EXPECT_THAT(increment.ys(), ElementsAre(50, 50, 50, 50, 100, 100));
  // Lines of the same area keep their own heights.
  Area own(area("x='0' y='0' width='1000' height='500'",
                "A<tbreak/><tspan font-size='60'>B</tspan><tbreak/>C", "font-size='40'"));
  EXPECT_THAT(own.ys(), ElementsAre(40, 100, 140, 140));
}

TEST(TextArea, LinesBelowTheRectangleAreLeftOut) {
  // Font size 60, height 100: the second baseline (120) lies below the rectangle; at height
  // 120 it lies exactly on the bottom edge and is drawn.
  const std::string text = "■<tbreak/>■";
  Area cut(area("x='0' y='0' width='1000' height='100'", text, "font-size='60'"));
  EXPECT_THAT(cut.ys(), ElementsAre(60, 120, 120));
  const auto cutRows = cut.inkRows();
  ASSERT_EQ(cutRows.size(), 1u);
  EXPECT_LE(cutRows[0].second, 60 + 10);

  Area edge(area("x='0' y='0' width='1000' height='120'", text, "font-size='60'"));
  const auto rows = edge.inkRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_GT(rows[0].first, 0);
  EXPECT_LE(rows[0].second, 60 + 10);
  EXPECT_GT(rows[1].first, 60 + 10);
  EXPECT_LE(rows[1].second, 120 + 10);
  // The full block stands on its baseline: the two bands are one line height apart.
  EXPECT_EQ(rows[1].first - rows[0].first, 60);
  EXPECT_EQ(rows[1].second - rows[0].second, 60);
}

TEST(TextArea, LinesThatEndOnTheEdgeAreDrawn) {
  // Areas exactly as high (or, in columns, as wide) as their lines. Lengths are single
  // precision: in inches neither a line nor the area is a whole number of units, and the sum of
  // the lines misses the edge by a rounding error. An area a thousandth of an inch smaller
  // leaves the last line out.
  const struct {
    const char* size;
    const char* extent;
    int lines;
    int drawn;
  } cases[] = {
      {"10mm", "30mm", 3, 3},     {"3mm", "21mm", 7, 7},       {"0.1in", "0.3in", 3, 3},
      {"0.13in", "0.91in", 7, 7}, {"0.37in", "2.59in", 7, 7},  {"0.1in", "0.299in", 3, 2},
      {"10mm", "29.9mm", 3, 2},   {"0.13in", "0.909in", 7, 6},
  };
  for (const bool vertical : {false, true}) {
    for (const auto& c : cases) {
      std::string text = "■";
      for (int i = 1; i < c.lines; ++i) text += "<tbreak/>■";
      const std::string box =
          std::string("x='0' y='0' ") +
          (vertical ? "width='" + std::string(c.extent) + "' height='1000' writing-mode='tb'"
                    : "width='1000' height='" + std::string(c.extent) + "'");
      Area laid(area(box, text, "font-size='" + std::string(c.size) + "'"));
      const std::string what =
          std::string(vertical ? "columns " : "lines ") + c.size + " in " + c.extent;
      EXPECT_EQ((vertical ? laid.inkColumns() : laid.inkRows()).size(), size_t(c.drawn)) << what;
    }
  }
}

TEST(TextArea, BrokenLinesOnTheRaster) {
  // Five full blocks in an area three wide: two lines, the second two blocks wide.
  Area laid(area("x='100' y='100' width='300' height='800'", "■■■■■"));
  const auto rows = laid.inkRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].first - rows[0].first, 100);
  EXPECT_LE(rows[0].second, 200 + 15);
  EXPECT_LE(rows[1].second, 300 + 15);
  const auto columns = laid.inkColumns();
  ASSERT_FALSE(columns.empty());
  EXPECT_GE(columns.front().first, 100 - 1);
  EXPECT_LE(columns.back().second, 400 + 1);
}

TEST(TextArea, RunsStartingBelowTheRectangleAreDropped) {
  Area laid(area("x='0' y='0' width='1000' height='500'", "AB<tspan dy='450'>CD</tspan>"));
  EXPECT_EQ(laid.layouter.drawnText(), U"AB");
  EXPECT_THAT(laid.xs(), ElementsAre(0, 50, 100));
  // Just above the bottom edge the run stays (on its line: its own y has no visible effect).
  Area kept(area("x='0' y='0' width='1000' height='500'", "AB<tspan dy='400'>CD</tspan>"));
  EXPECT_EQ(kept.layouter.drawnText(), U"ABCD");
  EXPECT_THAT(kept.ys(), ElementsAre(100, 100, 100, 100, 100));
}

TEST(TextArea, LinesLeftOutAreNamedByTheirFirstWords) {
  // Font size 100: a line is 100 high, a full-width character 100 wide.
  const struct {
    const char* what;
    std::string body;
    std::vector<std::string> named;  // what the area names, once
  } cases[] = {
      {"a long address wraps once: the addressee's line is one too many",
       area("x='0' y='0' width='1100' height='200'",
            "東京都千代田区千代田一丁目一番一号<tbreak/>株式会社髙橋商店御中様"),
       {"株式会社髙橋商店御中様"}},
      {"every line fits",
       area("x='0' y='0' width='1000' height='300'", "AB<tbreak/>CD<tbreak/>"),
       {}},
      {"from the first character left out, lines apart, cut at 40 characters",
       area("x='0' y='0' width='1000' height='100'", "あいうえおかきくけこ" + std::string(45, 'x')),
       {std::string(20, 'x') + " " + std::string(20, 'x') + "..."}},
      {"a run that starts below the area",
       area("x='0' y='0' width='1000' height='500'", "AB<tspan dy='450'>\n  Dear   Sir\n</tspan>"),
       {"Dear Sir"}},
      {"a column past the left edge",
       area("x='0' y='0' width='150' height='250' writing-mode='tb'", "あいうえ"),
       {"うえ"}},
      {"empty lines left out lose nothing",
       area("x='0' y='0' width='1000' height='100'", "AB<tbreak/><tbreak/>"),
       {}},
  };
  for (const auto& c : cases) {
    CHeadlessViewerContext context;
    Area laid(c.body, SVG_EDITOR_DEFAULT, &context);
    EXPECT_EQ(context.textAreaLosses, c.named) << c.what;
  }
}

TEST(TextArea, TspansNestedTooDeepAreSkipped) {
  // As deep as the drawing node nests elements; a document nested far deeper ends its walk
  // there instead of the stack.
  for (int levels : {CSvgChildNode::maxDepth + 5, 100000}) {
    std::string content;
    for (int i = 0; i < levels; ++i) content += "A<tspan>";
    for (int i = 0; i < levels; ++i) content += "</tspan>";
    Area laid(area("x='0' y='0' width='1000000' height='500'", content));
    EXPECT_EQ(laid.layouter.drawnText().size(), size_t(CSvgChildNode::maxDepth + 1)) << levels;
  }
}

TEST(TextArea, NothingWithoutSizeWidthOrHeight) {
  for (const std::string& more : {std::string("font-size='0' width='500' height='500'"),
                                  std::string("font-size='100' width='0' height='500'"),
                                  std::string("font-size='100' width='500' height='-5'"),
                                  std::string("font-size='100' width='500'")}) {
    Area laid("<textArea font-family='IPAGothic' x='0' y='0' " + more + ">AB</textArea>");
    EXPECT_TRUE(laid.fills.empty()) << more;
    EXPECT_EQ(laid.glyphRuns, 0u) << more;
    EXPECT_TRUE(laid.layouter.drawnPositions().empty()) << more;
  }
}

TEST(TextArea, RunsInTheirOwnStyle) {
  // Three runs: black, red, black (the space has no outline). Filled in one colour, each is
  // drawn as glyphs of the font's glyph font; stroked, as paths.
  const std::string content = "■<tspan fill='#ff0000'>■</tspan>■ ■";
  Area stamped(area("x='0' y='0' width='1000' height='500'", content));
  EXPECT_TRUE(stamped.fills.empty());
  EXPECT_EQ(stamped.glyphRuns, 3u);
  const gfx::Raster raster = gfx::rasterize(stamped.recording, 254);
  const std::vector<double> xs = stamped.xs(), ys = stamped.ys();
  for (auto [i, argb] :
       {std::pair{0, 0xFF000000u}, {1, 0xFFFF0000u}, {2, 0xFF000000u}, {4, 0xFF000000u}})
    EXPECT_EQ(raster.pixel(int(xs[i]) + 50, int(ys[i]) - 40).argb, argb) << i;
  EXPECT_EQ(raster.pixel(int(xs[3]) + 50, int(ys[3]) - 40).argb, 0xFFFFFFFFu);

  Area stroked(area("x='0' y='0' width='1000' height='500'", content,
                    "font-size='100' stroke='#0000ff' stroke-width='1'"));
  EXPECT_EQ(stroked.glyphRuns, 0u);
  ASSERT_EQ(stroked.fills.size(), 3u);
  EXPECT_EQ(stroked.fills[0].color.argb, 0xFF000000);
  EXPECT_EQ(stroked.fills[1].color.argb, 0xFFFF0000);
  EXPECT_EQ(stroked.fills[2].color.argb, 0xFF000000);
  EXPECT_EQ(stroked.fills[2].figures, 2);
}

TEST(TextArea, Decorations) {
  // On the first baseline, from the first position to the pen.
  Area under(area("x='0' y='0' width='275' height='500' text-decoration='underline'", "AB CDE"));
  const GfxCall& u = under.fills.back();
  EXPECT_DOUBLE_EQ(u.bounds.x, 0);
  EXPECT_DOUBLE_EQ(u.bounds.width, 150);
  EXPECT_DOUBLE_EQ(u.bounds.y, 100 + 100.0 / 30);
  EXPECT_NEAR(u.bounds.height, 100.0 / 18 + 1, 1e-9);
  Area through(area("x='0' y='0' width='1000' height='500' text-decoration='line-through'", "AB"));
  EXPECT_DOUBLE_EQ(through.fills.back().bounds.y, 100 - 100 / 2.5);
  EXPECT_DOUBLE_EQ(through.fills.back().bounds.width, 100);
}

TEST(TextArea, RotateTurnsAboutTheFirstCharacter) {
  // The first character stands at (100, 100); turned clockwise about it, the square that lay
  // above the baseline to its right now lies right of it and below it.
  Area laid(area("x='100' y='0' width='1000' height='500' rotate='90'", "■"));
  const auto rows = laid.inkRows();
  const auto columns = laid.inkColumns();
  ASSERT_FALSE(rows.empty());
  ASSERT_FALSE(columns.empty());
  EXPECT_GE(rows.front().first, 100);
  EXPECT_LE(rows.back().second, 200);
  EXPECT_GE(columns.front().first, 100);
  EXPECT_LE(columns.back().second, 200);
}

TEST(TextArea, VerticalColumnsRightToLeft) {
  // Columns as wide as the font size, from the right edge; breaks at the bottom edge.
  Area laid(area("x='0' y='0' width='300' height='250' writing-mode='tb'", "あいうえ"));
  EXPECT_THAT(laid.xs(), ElementsAre(250, 250, 150, 150, 150));
  EXPECT_THAT(laid.ys(), ElementsAre(0, 100, 0, 100, 200));
  const auto columns = laid.inkColumns();
  ASSERT_FALSE(columns.empty());
  EXPECT_GE(columns.front().first, 100);
  EXPECT_LE(columns.back().second, 300);
  EXPECT_LE(laid.inkRows().back().second, 250);

  // A column past the left edge is left out.
  Area cut(area("x='0' y='0' width='150' height='250' writing-mode='tb'", "あいうえ"));
  EXPECT_THAT(cut.xs(), ElementsAre(100, 100, 0, 0, 0));
  ASSERT_FALSE(cut.inkColumns().empty());
  EXPECT_GE(cut.inkColumns().front().first, 50);
}

TEST(TextArea, LetterSpacingRunsDownAColumnAsAcrossALine) {
  Area across(area("x='0' y='0' width='1000' height='300' letter-spacing='20'", "あいう"));
  EXPECT_THAT(across.xs(), ElementsAre(0, 120, 240, 360));
  Area down(area("x='0' y='0' width='300' height='1000' writing-mode='tb' letter-spacing='20'",
                 "あいう"));
  EXPECT_THAT(down.ys(), ElementsAre(0, 120, 240, 360));
  // The spacing counts against the bottom edge as against the right one.
  Area broken(
      area("x='0' y='0' width='300' height='250' writing-mode='tb' letter-spacing='20'", "あいう"));
  EXPECT_THAT(broken.xs(), ElementsAre(250, 250, 150, 150));
  EXPECT_THAT(broken.ys(), ElementsAre(0, 120, 0, 120));
}

TEST(TextArea, InkscapeLinesStartLinesOfTheirOwn) {
  const std::string body =
      area("x='0' y='0' width='1000' height='500'",
           "<tspan sodipodi:role='line'>AB</tspan><tspan sodipodi:role='line'>CD</tspan>");
  Area laid(body, SVG_EDITOR_INKSCAPE);
  EXPECT_THAT(laid.xs(), ElementsAre(0, 50, 0, 50, 100));
  EXPECT_THAT(laid.ys(), ElementsAre(100, 100, 200, 200, 200));
  // Outside Inkscape documents the role means nothing; the tspans take no position from the
  // area's own x and y.
  Area plain(body);
  EXPECT_THAT(plain.xs(), ElementsAre(0, 50, 100, 150, 200));
  EXPECT_THAT(plain.ys(), ElementsAre(100, 100, 100, 100, 100));
}

}  // namespace
}  // namespace vy
