/*
 * Feeds attribute names and values to a CSvgAttr and checks the fields of its css record and the
 * lines it logs. A fake host answers what the reader asks of its drawing node: the style sheet,
 * colours, known ids and clip children. Log checks compare the shared log before and after a read.
 * Where a case needs a fresh start, a second CSvgAttr is built from the fixture's, which also
 * tests what a child inherits. The last test has no host at all.
 */
#include "uSvgAttr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "uColorUtil.h"
#include "uCssStyleParser.h"
#include "uLog.h"
#include "uPathUtils.h"

namespace vy {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A drawing node with a real style sheet, solid paints only, and elements known by id whose
// clip children add one rectangle each.
class FakeNode : public CSvgAttrHost {
 public:
  // Handed out by reference, so rules that a test adds after the fixture has built its CSvgAttr
  // are still found when a class is read.
  const TCssStyleParser& cssStyles() const override { return sheet; }
  // A value that is neither "none" nor a solid colour leaves the paint as it was. "none" changes
  // the status alone and keeps the old colour factors.
  void toColor(std::string_view value, RSvgColor& paint) override {
    RColor color;
    if (value == "none") {
      paint.status = COLOR_STATUS_NONE;
    } else if (colorUtil.tryToSolidColor(value, color)) {
      paint.status = COLOR_STATUS_SOLID;
      // Only the three colour channels are written; the paint's own alpha, which the opacity
      // attributes set, is left alone.
      paint.colorFactor = {color.R, color.G, color.B};
    }
  }
  // The set compares std::string keys, so the view has to be copied into a string for the lookup.
  bool hasNodeWithId(std::string_view id) override { return ids.count(std::string(id)) > 0; }
  // Adds one closed figure to the clip path of the caller. The path is dereferenced unchecked, so
  // it must exist before this call. Two lines are drawn and closeFigure joins (10,10) back to
  // (0,0); the tests look only at the number of figures.
  void readClipPathChildren(std::string_view id, CSvgAttr& attr) override {
    clipReads.push_back(std::string(id));
    // Recorded during the call because the flag is down again once readAttr returns, so a test
    // could not see it afterwards.
    clipModeDuringRead = attr.css.isClipSettingMode;
    attr.css.clipPath->startFigure();
    attr.css.clipPath->addLine({0, 0}, {10, 0});
    attr.css.clipPath->addLine({10, 0}, {10, 10});
    attr.css.clipPath->closeFigure();
  }

  TCssStyleParser sheet;
  std::set<std::string> ids;
  // Ids in the order of the calls; an empty list proves that the host was not asked for clip
  // children.
  std::vector<std::string> clipReads;
  bool clipModeDuringRead = false;
};

// Warnings and errors written since the watcher was made.
class LogWatch {
 public:
  // Keeps the length of the shared log instead of clearing it, so watchers can overlap. This
  // relies on the log only growing while a watcher lives.
  LogWatch() : mark_(log.list().size()) {}
  std::vector<std::string> lines() const {
    // Copies the lines from the mark to the end, so the result stays valid when more is logged.
    // The cast gives the iterator a signed offset.
    return {log.list().begin() + static_cast<long>(mark_), log.list().end()};
  }

 private:
  size_t mark_;
};

class CSvgAttrTest : public ::testing::Test {
 protected:
  // The host's address is passed on, so node must be declared before attr: it is then built first
  // and destroyed last.
  CSvgAttrTest() : attr(&node) {
    attr.css.dpi = 254;  // plain numbers are tenths of a millimetre
    attr.css.fullWidth = 2000;
    attr.css.fullHeight = 600;
  }
  FakeNode node;
  CSvgAttr attr;
};

TEST_F(CSvgAttrTest, UnknownNamesAreSkipped) {
  // Names of a known group are skipped quietly (a debug line); any other name is warned about.
  const std::pair<const char*, bool> cases[] = {
      {"Fill", true},       {"aria-label", true},  {"", true},
      {"1x", true},         {"zoom", true},        {"éa", true},
      {"fill-rule", false}, {"marker-end", false}, {"stroke-miterlimit", false},
      {"xml:id", false},    {"xml:lang", false},
  };
  for (const auto& [name, warned] : cases) {
    // A new watcher for each case, so a line logged by an earlier name is not counted again.
    LogWatch watch;
    attr.readAttr(name, "red");
    if (warned) {
      // The line ends in name, slash and value; for the empty name that is ":/red".
      EXPECT_THAT(watch.lines(),
                  ElementsAre("WARN [CSvgAttr]readAttr.skipped.:" + std::string(name) + "/red"));
    } else {
      EXPECT_TRUE(watch.lines().empty()) << name;
    }
  }
  EXPECT_EQ(attr.css.fill.colorFactor.R, 0);  // "Fill" did not paint
}

TEST_F(CSvgAttrTest, StyleDeclarationsApplyInOrder) {
  LogWatch watch;
  // Split at ";" this gives five pieces: fill, an empty one, stroke with spaces around its name,
  // stroke-width and "junk". At 254 dpi a millimetre is 10 units, so 5mm becomes 50.
  attr.readAttr("style", "fill:red;;stroke : blue ; stroke-width:5mm;junk");
  EXPECT_EQ(attr.css.fill.colorFactor.R, 255);
  EXPECT_EQ(attr.css.stroke.status, COLOR_STATUS_SOLID);
  EXPECT_EQ(attr.css.stroke.colorFactor.B, 255);
  EXPECT_EQ(attr.css.strokeWidth, 50);
  // The empty declaration and the one without ":" have no name.
  EXPECT_EQ(watch.lines().size(), 2u);
}

TEST_F(CSvgAttrTest, ClassRulesApplyWhereTheAttributeStands) {
  // The rule of .c holds a style declaration, whose value "stroke-width:3" is itself read as a
  // declaration.
  node.sheet.AddStyle(".a{fill:red;stroke:red} .b{fill:blue} .c{style:stroke-width:3}");
  {
    CSvgAttr a(attr, &node);
    // Both rules apply in turn: .a paints fill and stroke red, then .b turns the fill blue and
    // leaves the stroke red.
    EXPECT_TRUE(a.readAttrs({{"class", "a b"}}));
    EXPECT_EQ(a.css.fill.argb(), 0xFF0000FFu);
    EXPECT_EQ(a.css.stroke.colorFactor.R, 255);
  }
  {
    CSvgAttr a(attr, &node);
    // "B" finds the rule .b, so case does not matter in class names here. A class without a rule
    // does not make readAttrs fail.
    EXPECT_TRUE(a.readAttrs({{"fill", "lime"}, {"class", "B missing"}}));
    EXPECT_EQ(a.css.fill.argb(), 0xFF0000FFu);  // the rule follows the attribute
  }
  {
    CSvgAttr a(attr, &node);
    EXPECT_TRUE(a.readAttrs({{"class", "a b c"}, {"fill", "lime"}}));
    EXPECT_EQ(a.css.fill.argb(), 0xFF00FF00u);
    EXPECT_EQ(a.css.strokeWidth, 3);
  }
}

TEST_F(CSvgAttrTest, ClassRuleThatNamesItsOwnClassEnds) {
  // Class a names itself, while b and c name each other. The nested read that would close the
  // circle is refused with one warning, and the declarations after it still apply.
  node.sheet.AddStyle(".a{class:a;fill:red} .b{class:c;stroke:blue} .c{class:b;fill:lime}");
  LogWatch watch;
  attr.readAttr("class", "a");
  EXPECT_EQ(attr.css.fill.colorFactor.R, 255);
  attr.readAttr("class", "b");
  // Lime comes from .c, reached through .b; the blue stroke is .b's own declaration, read after
  // the return from .c.
  EXPECT_EQ(attr.css.fill.colorFactor.G, 255);
  EXPECT_EQ(attr.css.stroke.colorFactor.B, 255);
  EXPECT_EQ(watch.lines().size(), 2u);
  EXPECT_THAT(watch.lines()[0], HasSubstr("read_class.cycle."));
}

TEST_F(CSvgAttrTest, Opacities) {
  // Values are held within 0 to 1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127,
  // 0.999 gives 254.745 and so 254. Text that is no number counts as 0.
  const std::pair<const char*, int> cases[] = {{"1.5", 255}, {"-1", 0}, {"0.5", 127},  {"abc", 0},
                                               {"1", 255},   {"0", 0},  {"0.999", 254}};
  for (const auto& [text, alpha] : cases) {
    CSvgAttr a(attr, &node);
    a.readAttr("opacity", text);
    EXPECT_EQ(a.css.fill.alpha, alpha) << text;
    EXPECT_EQ(a.css.stroke.alpha, alpha) << text;
    CSvgAttr b(attr, &node);
    b.readAttr("fill-opacity", text);
    b.readAttr("solid-opacity", text);
    EXPECT_EQ(b.css.fill.alpha, alpha) << text;
    EXPECT_EQ(b.css.solid_color.alpha, alpha) << text;
    // Checked before stroke-opacity is read, to show that the fill and solid opacities do not
    // reach the stroke.
    EXPECT_EQ(b.css.stroke.alpha, 255) << text;
    b.readAttr("stroke-opacity", text);
    EXPECT_EQ(b.css.stroke.alpha, alpha) << text;
  }
}

TEST_F(CSvgAttrTest, Points) {
  attr.readAttr("points", "1,2 3,4");
  ASSERT_EQ(attr.css.points.size(), 2u);
  EXPECT_EQ(attr.css.points[1].x, 3);
  EXPECT_EQ(attr.css.points[1].y, 4);
  // An odd count of numbers drops the whole list. The two points read above are still there when
  // "1 2 3" comes, so an empty result means they were cleared.
  for (const char* odd : {"1 2 3", ""}) {
    attr.readAttr("points", odd);
    EXPECT_TRUE(attr.css.points.empty()) << odd;
  }
}

TEST_F(CSvgAttrTest, DashArrays) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25", 20},
      {"5", 0},
      {"none", 0},
      {"", 0},
      {"5,10", 2},
      {"5 10 15", 3},  // kept as written, not repeated
      {"5,0,5", 3},    // a zero entry is legal: the pen draws it as a dot
      {"0,100", 2},    // dotted lines as documents write them
      {"0,0", 0},      // nothing to draw: solid
      {"5,-1", 0},     // a negative entry strokes solid
      {"5,x", 0},
  };
  for (const Case& c : cases) {
    // Puts two dashes in place first, so a count of 0 shows that the value under test removed
    // them.
    attr.readAttr("stroke-dasharray", "9 9");
    attr.readAttr("stroke-dasharray", c.text);
    EXPECT_EQ(attr.css.StrokeDashArrayCount, c.count) << c.text;
    // The array keeps its 20 entries whatever is read; the count says how many of them are in use,
    // and a longer list is cut to 20.
    EXPECT_EQ(attr.css.StrokeDashArray.size(), 20u) << c.text;
  }
  attr.readAttr("stroke-dasharray", "1mm 2mm 3");
  EXPECT_EQ(attr.css.StrokeDashArray[0], 10);
  EXPECT_EQ(attr.css.StrokeDashArray[1], 20);
  EXPECT_EQ(attr.css.StrokeDashArray[2], 3);
  // The first case above filled all twenty entries, so the zero shows that a shorter list leaves
  // no old value behind its end.
  EXPECT_EQ(attr.css.StrokeDashArray[3], 0);
}

TEST_F(CSvgAttrTest, PercentagesReferToWidthExceptForHeight) {
  // 50% of the height 600 is 300, but 50% for y is taken from the width 2000 and gives 1000.
  attr.readAttrs({{"height", "50%"}, {"y", "50%"}, {"width", "10%"}, {"x1", "25%"}});
  EXPECT_EQ(attr.css.height, 300);
  EXPECT_EQ(attr.css.y, (std::vector<double>{1000}));
  EXPECT_EQ(attr.css.width, 200);
  EXPECT_EQ(attr.css.x1, 500);
  // The raw field keeps the fraction as written, before it is multiplied by the width.
  EXPECT_FLOAT_EQ(attr.css.x1_raw, 0.25);
  EXPECT_EQ(attr.css.direction, DIRECTION_X);
}

TEST_F(CSvgAttrTest, LengthsNumbersAndLists) {
  attr.readAttrs({{"cx", "10"},
                  {"cy", "2mm"},
                  {"r", "1in"},
                  {"rx", "3"},
                  {"fx", "4"},
                  {"fy", "5"},
                  {"x", "1 2,3"},
                  {"dx", "1mm,2mm"},
                  {"dy", ""},
                  {"y2", "80%"},
                  {"rotate", "30"},
                  {"start-angle", "15"},
                  {"sweep-angle", "90"},
                  {"distance", "7"},
                  {"font-size", "12"},
                  {"letter-spacing", "1em"},
                  {"textLength", "100"},
                  {"line-increment", "9"},
                  {"sodipodi:linespacing", "125%"},
                  {"vyr:polar-coordinate", "Yes"},
                  {"id", "shape1"},
                  {"unicode", "é"}});
  EXPECT_EQ(attr.css.cx, 10);
  EXPECT_EQ(attr.css.cx_raw, 10);
  EXPECT_EQ(attr.css.cy, 20);
  EXPECT_EQ(attr.css.cy_raw, 0);  // "2mm" is no number
  EXPECT_EQ(attr.css.rx, 3);
  // "r" sets both radii to one inch, 254 units; the later "rx" replaces only the first, so ry
  // still holds the value of "r".
  EXPECT_EQ(attr.css.ry, 254);
  EXPECT_EQ(attr.css.ry_raw, 0);
  EXPECT_EQ(attr.css.fx, 4);
  EXPECT_EQ(attr.css.fy, 5);
  EXPECT_EQ(attr.css.x, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(attr.css.dx, (std::vector<double>{10, 20}));
  EXPECT_TRUE(attr.css.dy.empty());
  EXPECT_EQ(attr.css.y2, 1600);
  EXPECT_FLOAT_EQ(attr.css.y2_raw, 0.8f);
  EXPECT_EQ(attr.css.Rotate, 30);
  EXPECT_EQ(attr.css.startAngle, 15);
  EXPECT_EQ(attr.css.sweepAngle, 90);
  EXPECT_EQ(attr.css.distance, 7);
  EXPECT_EQ(attr.css.fontSize, 12);
  // One em is the font size, 12, which the list gives before the letter spacing.
  EXPECT_EQ(attr.css.letter_spacing, 12);
  EXPECT_EQ(attr.css.textLength, 100);
  EXPECT_EQ(attr.css.lineIncrement, 9);
  // This percentage is a plain ratio and is not scaled by the width.
  EXPECT_DOUBLE_EQ(attr.css.sodipodi_linespacing, 1.25);
  EXPECT_TRUE(attr.css.isPolar);
  EXPECT_EQ(attr.css.id, "shape1");
  EXPECT_EQ(attr.css.unicode, "é");
  // The spelling in small letters sets the same field as "textLength".
  attr.readAttr("textlength", "7");
  EXPECT_EQ(attr.css.textLength, 7);
}

TEST_F(CSvgAttrTest, Keywords) {
  struct Case {
    const char* name;
    const char* value;
    // Reads one field as an int, so that fields of different enum types fit in one table.
    std::function<int(const CCss&)> field;
    int expected;
  };
  const Case cases[] = {
      {"display", "none", [](const CCss& c) { return int{c.display}; }, 0},
      {"display", "inline", [](const CCss& c) { return int{c.display}; }, 1},
      {"visibility", "hidden", [](const CCss& c) { return int{c.visibility}; }, 0},
      {"visibility", "collapse", [](const CCss& c) { return int{c.visibility}; }, 1},
      {"font-style", "italic", [](const CCss& c) { return int{c.font_style}; }, FONT_STYLE_ITALIC},
      {"font-style", "oblique", [](const CCss& c) { return int{c.font_style}; }, FONT_STYLE_NORMAL},
      {"font-weight", "bold", [](const CCss& c) { return int{c.font_weight}; }, FONT_WEIGHT_BOLD},
      {"font-weight", "700", [](const CCss& c) { return int{c.font_weight}; }, FONT_WEIGHT_NORMAL},
      {"text-decoration", "line-through", [](const CCss& c) { return int{c.text_decoration}; },
       TEXT_DECORATION_LINETHROUGH},
      {"text-decoration", "blink", [](const CCss& c) { return int{c.text_decoration}; },
       TEXT_DECORATION_NONE},
      {"writing-mode", "tb-rl", [](const CCss& c) { return int{c.writing_mode}; }, WRITING_TB},
      {"writing-mode", "lr", [](const CCss& c) { return int{c.writing_mode}; }, WRITING_LR},
      // Unknown keywords of these leave the value as it was (set to the second member first).
      {"stroke-linecap", "bogus", [](const CCss& c) { return int{c.strokeLineCap}; },
       LINE_CAP_ROUND},
      {"stroke-linecap", "square", [](const CCss& c) { return int{c.strokeLineCap}; },
       LINE_CAP_SQUARE},
      {"stroke-linejoin", "Bevel", [](const CCss& c) { return int{c.StrokeLinejoin}; },
       LINE_JOIN_ROUND},
      {"stroke-linejoin", "bevel", [](const CCss& c) { return int{c.StrokeLinejoin}; },
       LINE_JOIN_BEVEL},
      {"text-anchor", "centre", [](const CCss& c) { return int{c.text_anchor}; }, ANCHOR_MIDDLE},
      {"text-anchor", "end", [](const CCss& c) { return int{c.text_anchor}; }, ANCHOR_END},
      {"lengthAdjust", "x", [](const CCss& c) { return int{c.lengthAdjust}; },
       ADJUST_SPACING_AND_GLYPHS},
      {"lengthAdjust", "spacing", [](const CCss& c) { return int{c.lengthAdjust}; },
       ADJUST_SPACING},
      {"gradientUnits", "userSpaceOnUse", [](const CCss& c) { return int{c.gradientUnits}; },
       GRAD_UNITS_userSpaceOnUse},
  };
  for (const Case& c : cases) {
    CSvgAttr a(attr, &node);
    // These presets separate two kinds of reader. An unknown linecap, linejoin, anchor or
    // lengthAdjust keeps the preset, while an unknown text-decoration replaces the underline with
    // none.
    a.css.strokeLineCap = LINE_CAP_ROUND;
    a.css.StrokeLinejoin = LINE_JOIN_ROUND;
    a.css.text_anchor = ANCHOR_MIDDLE;
    a.css.lengthAdjust = ADJUST_SPACING_AND_GLYPHS;
    a.css.text_decoration = TEXT_DECORATION_UNDERLINE;
    a.readAttr(c.name, c.value);
    EXPECT_EQ(c.field(a.css), c.expected) << c.name << "=" << c.value;
  }
  LogWatch watch;
  attr.readAttr("gradientUnits", "percent");
  EXPECT_EQ(attr.css.gradientUnits, GRAD_UNIT_objectBoundingBox);
  EXPECT_THAT(watch.lines(), ElementsAre("WARN [CSvgAttr]gradientUnits error.:percent"));
}

TEST_F(CSvgAttrTest, FontStretch) {
  const std::pair<const char*, double> cases[] = {
      {"condensed", 0.6}, {"1.5", 1.5}, {"bogus", 2.2}, {"Condensed", 2.2}, {"", 2.2}};
  for (const auto& [text, expected] : cases) {
    // No valid case yields 2.2, so finding it again means the text was ignored. Keywords must
    // match in case: "Condensed" is ignored.
    attr.css.font_strech = 2.2;
    attr.readAttr("font-stretch", text);
    EXPECT_DOUBLE_EQ(attr.css.font_strech, expected) << text;
  }
}

TEST_F(CSvgAttrTest, FontFamily) {
  // The first name in the comma list that is not empty wins, without its quotes. The empty value
  // follows a case that set Arial, so MS-Gothic is a real fallback and not a value left over.
  const std::pair<const char*, const char*> cases[] = {
      {"'Times New Roman', serif", "Times New Roman"},
      {"\"Arial Black\",Arial", "Arial Black"},
      {"Arial", "Arial"},
      {"IPAGothic Regular", "IPAGothic Regular"},
      {",,Arial", "Arial"},
      {"", "MS-Gothic"},
      // A PostScript name becomes the family name of its installed font.
      {"LiberationSans", "Liberation Sans"},
      {"'LiberationSerif', serif", "Liberation Serif"},
  };
  for (const auto& [text, expected] : cases) {
    attr.readAttr("font-family", text);
    EXPECT_EQ(attr.css.font_family, expected) << text;
  }
}

TEST_F(CSvgAttrTest, ClipPath) {
  node.ids = {"c1"};
  {
    LogWatch watch;
    // None of these yields an id: there is no url, nothing after "#", no "#", or no closing
    // bracket. Each logs one warning with an empty id.
    for (const char* value : {"none", "url(#)", "url(c1)", "url(#c1"})
      attr.readAttr("clip-path", value);
    EXPECT_EQ(watch.lines().size(), 4u);
    EXPECT_EQ(watch.lines()[0], "WARN [CSvgAttr]read_clip_path. \"id\" not found.:");
  }
  {
    LogWatch watch;
    // Well formed but unknown to the host, so the message differs and names the id.
    attr.readAttr("clip-path", "url(#c2)");
    EXPECT_THAT(watch.lines(), ElementsAre("WARN [CSvgAttr]clip_path : \"id\" not found.:c2"));
  }
  // A refused reference must leave no trace: no path is made, no reset is flagged and the host's
  // children are not read.
  EXPECT_FALSE(attr.css.clipPath);
  EXPECT_FALSE(attr.css.isClipReset);
  EXPECT_TRUE(node.clipReads.empty());

  attr.readAttr("clip-path", "  url(#c1) ");
  EXPECT_THAT(node.clipReads, ElementsAre("c1"));
  EXPECT_TRUE(node.clipModeDuringRead);
  EXPECT_FALSE(attr.css.isClipSettingMode);
  EXPECT_TRUE(attr.css.isClipReset);
  ASSERT_TRUE(attr.css.clipPath);
  EXPECT_EQ(attr.css.clipPath->figureCount(), 1);

  // A clip under construction is shared with the children.
  CSvgAttr child(attr, &node);
  // The child was built from attr and holds the same path object, so its figure also raises the
  // parent's count from 1 to 2.
  child.readAttr("clip-path", "url(#c1)");
  EXPECT_EQ(child.css.clipPath, attr.css.clipPath);
  EXPECT_EQ(attr.css.clipPath->figureCount(), 2);
  EXPECT_FALSE(child.css.isClipSettingMode);
}

TEST_F(CSvgAttrTest, PathDataErrorEndsTheAttributes) {
  ASSERT_TRUE(attr.readAttrs({{"d", "M 1 2 L 3 4"}}));
  // Kept to compare the pointer itself later: a failed or empty "d" must leave this very object in
  // place, not an equal copy.
  auto before = attr.css.PathData;
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size(), 2u);
  LogWatch watch;
  EXPECT_FALSE(
      attr.readAttrs({{"stroke", "red"}, {"d", "M0 0 A 10 10 1.2.3 0 1 20 0"}, {"fill", "red"}}));
  // Attributes before the faulty "d" stay applied, while the fill after it is not read, so its red
  // stays 0.
  EXPECT_EQ(attr.css.stroke.colorFactor.R, 255);
  EXPECT_EQ(attr.css.fill.colorFactor.R, 0);
  EXPECT_EQ(attr.css.PathData, before);
  ASSERT_EQ(watch.lines().size(), 1u);
  EXPECT_THAT(watch.lines()[0],
              HasSubstr("ERROR[CSvgAttr]err attr.:d/M0 0 A 10 10 1.2.3 0 1 20 0/"));
  // The same fault inside a "style" attribute ends the element's attributes too.
  EXPECT_FALSE(attr.readAttrs({{"style", "d:M0 0 A 1 1 0 1.0 1 2 2"}, {"fill", "red"}}));
  // Here the fault is the arc flag written 1.0, where path data takes a bare 0 or 1.
  EXPECT_EQ(attr.css.fill.colorFactor.R, 0);
  // An empty "d" keeps the path data.
  attr.readAttr("d", "");
  EXPECT_EQ(attr.css.PathData, before);
}

TEST_F(CSvgAttrTest, ChildStartsFromTheParentsTransformation) {
  // The two matrices differ on purpose; with equal ones the checks below could not tell which of
  // them the child's gradient starts from.
  attr.readAttrs({{"transform", "translate(10,0)"}, {"gradientTransform", "matrix(2,0,0,2,0,0)"}});
  CSvgAttr child(attr, &node);
  EXPECT_EQ(child.transformList.getMatrix(), attr.transformList.getMatrix());
  // A gradient starts from the element's transformation, not from the parent's gradient one.
  EXPECT_EQ(child.gradTransList.getMatrix(), attr.transformList.getMatrix());
  EXPECT_EQ(child.css.dpi, 254);
}

TEST(CSvgAttrNoNodeTest, ReadersThatNeedTheNodeDoNothing) {
  CSvgAttr attr(nullptr);
  LogWatch watch;
  // The missing host is no error: readAttrs returns true, logs nothing and goes on to the stroke
  // width at the end of the list.
  EXPECT_TRUE(attr.readAttrs({{"fill", "red"},
                              {"stroke", "blue"},
                              {"solid-color", "red"},
                              {"class", "a"},
                              {"clip-path", "url(#c)"},
                              {"stroke-width", "96"}}));
  EXPECT_EQ(attr.css.fill.argb(), 0xFF000000u);
  EXPECT_EQ(attr.css.stroke.status, COLOR_STATUS_NONE);
  EXPECT_FALSE(attr.css.clipPath);
  // The dpi is left at its default here, and 96 becomes 254, one inch in tenths of a millimetre.
  // Lengths need no host.
  EXPECT_FLOAT_EQ(attr.css.strokeWidth, 254);
  EXPECT_TRUE(watch.lines().empty());
}

}  // namespace
}  // namespace vy
