#include "uSvgChildNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LogLines.h"
#include "Output.h"
#include "TextPieces.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uElementRegistry.h"
#include "uGfxUtil.h"
#include "uViewerContext.h"

namespace vy {
namespace {

using test::GfxCall;
using test::LogLines;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One svg block drawn into a 200 x 200 recording through the recording double. The root
// style's dpi is 254, so every bare number is already in tenths of a millimetre and one unit
// is one pixel at 254 dpi.
struct Block {
  explicit Block(const std::string& body,
                 const std::function<void(CSvgChildNode&, const XmlNode& svg)>& before = {})
      : node(0), recording({0, 0, 200, 200}) {
    EXPECT_TRUE(
        doc.loadXml("<svg xmlns:xlink='http://www.w3.org/1999/xlink' "
                    "xmlns:vyr='urn:vyr'>" +
                    body + "</svg>"))
        << doc.parseError();
    connectDrawingLog();  // the layer's refusals show among the warnings
    node.attr().css.dpi = 254;
    if (before) before(node, doc.documentElement());
    RecordingGraphics g(recording);
    node.readNodes(doc.documentElement(), g);
    calls = g.calls;
    transformAfter = g.transform();
  }
  std::vector<GfxCall> only(GfxCall::Kind kind) const {
    std::vector<GfxCall> out;
    for (const GfxCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  std::vector<uint32_t> fillColors() const {
    std::vector<uint32_t> out;
    for (const GfxCall& c : only(GfxCall::Fill)) out.push_back(c.color.argb);
    return out;
  }
  uint32_t pixel(int x, int y) const {
    if (raster.isEmpty()) raster = gfx::rasterize(recording, 254);
    return raster.pixel(x, y).argb;
  }

  XmlDocument doc;
  CSvgChildNode node;
  gfx::Recording recording;
  std::vector<GfxCall> calls;
  gfx::Matrix transformAfter;
  mutable gfx::Raster raster;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// ---------------------------------------------------------------------------------------------
// The cascade

TEST(CSvgChildNodeTest, CascadeOrderOfRulesAttributesAndIdRules) {
  struct Case {
    const char* sheet;
    const char* element;
    uint32_t fill;
  } cases[] = {
      // The element rule comes again after the attributes of an element without an id.
      {"rect{fill:red}", "<rect width='10' height='10' fill='blue'/>", kRed},
      // With an id and no id rule, the attributes win over the element rule.
      {"rect{fill:red}", "<rect id='r1' width='10' height='10' fill='blue'/>", kBlue},
      // The id rule beats the attribute and the style attribute.
      {"#r1{fill:lime}", "<rect id='r1' width='10' height='10' fill='blue' style='fill:red'/>",
       kGreen},
      // A style attribute acts where it stands: a later attribute overrides it.
      {"", "<rect width='10' height='10' style='fill:red' fill='blue'/>", kBlue},
      // Class rules act where the class attribute stands.
      {".c{fill:red}", "<rect class='c' width='10' height='10'/>", kRed},
      {".c{fill:red}", "<rect fill='blue' class='c' width='10' height='10'/>", kRed},
      {".c{fill:red}", "<rect class='c' fill='blue' width='10' height='10'/>", kBlue},
      // Selectors match without regard to case, and of two rules for one selector the first
      // is the one applied.
      {"RECT{fill:red} rect{fill:blue}", "<rect width='10' height='10'/>", kRed},
      {"#R1{fill:lime} #r1{fill:red}", "<rect id='r1' width='10' height='10'/>", kGreen},
      {".C{fill:red} .c{fill:blue}", "<rect class='c' width='10' height='10'/>", kRed},
  };
  for (const Case& c : cases) {
    Block b(std::string("<style>") + c.sheet + "</style>" + c.element);
    EXPECT_THAT(b.fillColors(), ElementsAre(c.fill)) << c.sheet << " " << c.element;
  }
}

TEST(CSvgChildNodeTest, ChildrenOfGroupsInheritTheGroupsStyle) {
  Block b(
      "<g fill='red' stroke='blue' stroke-width='3'>"
      "  <rect width='10' height='10'/>"
      "  <switch><rect width='10' height='10' fill='lime'/><circle r='5'/></switch>"
      "</g>"
      "<rect width='10' height='10'/>");
  EXPECT_THAT(b.fillColors(), ElementsAre(kRed, kGreen, kRed, 0xFF000000u));
  EXPECT_EQ(b.only(GfxCall::Stroke).size(), 3u);
}

TEST(CSvgChildNodeTest, AColourThatCannotBeReadLeavesTheInheritedPaint) {
  Block b(
      "<g fill='blue' stroke='lime'>"
      "  <rect width='10' height='10' fill='rgb(100%,0%,0%)' stroke='rgb(0.5,0,0)'/>"
      "  <rect width='10' height='10' style='fill:rgb(255,0,zero)'/>"
      "  <rect width='10' height='10' fill='#ff00zz'/>"
      "  <rect width='10' height='10' fill='rgb(255,0,0)'/>"
      "</g>");
  EXPECT_THAT(b.fillColors(), ElementsAre(kBlue, kBlue, kBlue, kRed));
  const auto strokes = b.only(GfxCall::Stroke);
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(strokes[0].color.argb, kGreen);
}

TEST(CSvgChildNodeTest, VisibilityAndDisplayAreInherited) {
  Block b(
      "<g visibility='hidden'><rect width='1' height='1'/>"
      "  <rect width='2' height='2' visibility='visible'/></g>"
      "<g display='none'><rect width='3' height='3'/>"
      "  <rect width='4' height='4' display='inline'/></g>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 2u);
  EXPECT_EQ(b.only(GfxCall::Fill)[0].bounds.width, 2);
  EXPECT_EQ(b.only(GfxCall::Fill)[1].bounds.width, 4);
}

TEST(CSvgChildNodeTest, UnknownElementsAndTheirChildrenAreSkipped) {
  LogLines log;
  Block b(
      "<metadata><rect width='1' height='1'/></metadata>"
      "<a><rect width='1' height='1'/></a>"
      "<svg><rect width='1' height='1'/></svg>"
      "<lineX width='1' height='1'/>"
      "text<!-- a comment -->"
      "<rect width='7' height='7'/>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
  EXPECT_EQ(b.only(GfxCall::Fill)[0].bounds.width, 7);
  EXPECT_EQ(joined(log.lines()), "");
}

TEST(CSvgChildNodeTest, TransformIsTheCompleteMatrixAndResetAfterGroupNames) {
  {
    Block b("<g transform='translate(10,0)'><rect transform='scale(2)' width='1' height='1'/></g>");
    ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
    EXPECT_EQ(b.only(GfxCall::Fill)[0].transform, gfx::Matrix(2, 0, 0, 2, 10, 0));
    EXPECT_TRUE(b.transformAfter.isIdentity());
  }
  {
    // lineX belongs to a group without a handler: reset; metadata to no group: kept.
    Block group("<lineX transform='translate(5,5)'/>");
    EXPECT_TRUE(group.transformAfter.isIdentity());
    Block none("<metadata transform='translate(5,5)'/>");
    EXPECT_EQ(none.transformAfter, gfx::Matrix(1, 0, 0, 1, 5, 5));
  }
}

// A transform or a coordinate that the drawing layer cannot take leaves its element undrawn
// with one warning, never drawn under the matrix before it nor pinned to the page's edge; the
// rest of the page is drawn.
TEST(CSvgChildNodeTest, ATransformOrCoordinateOutOfReachLeavesItsElementUndrawn) {
  auto nested = [](int levels, const std::string& transform, const std::string& inner) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<g transform='" + transform + "'>";
    body += inner;
    for (int i = 0; i < levels; ++i) body += "</g>";
    return body;
  };
  const std::string red = "width='10' height='10' fill='red'";
  struct Case {
    const char* name;
    std::string body;
    const char* warning;  // empty: drawn, with no warning
  } cases[] = {
      {"scale(1e200)", "<rect transform='scale(1e200)' " + red + "/>", "transform not usable"},
      {"matrix with huge values", "<rect transform='matrix(1e30 0 0 1e30 0 0)' " + red + "/>",
       "out of the drawing's reach"},
      {"translate(1e308)", "<rect transform='translate(1e308)' " + red + "/>",
       "transform not usable"},
      {"translate(1e308) after a scale",
       "<rect transform='scale(2) translate(10 1e308)' " + red + "/>", "transform not usable"},
      {"a path coordinate of 1e308", "<path d='M10 10 L1e308 10 L1e308 50 Z' fill='red'/>",
       "coordinate too large"},
      {"nested transforms whose product overflows",
       nested(10, "scale(1e38)", "<rect " + red + "/>"), "transform not usable"},
      {"nested transforms whose product is out of reach",
       nested(2, "scale(1e20)", "<rect " + red + "/>"), "out of the drawing's reach"},
      {"a rotation too large to read", "<rect transform='rotate(1e39)' " + red + "/>",
       "transform not usable"},
      // Numbers beyond double range, which reading would give as the default.
      {"translate(1e400,0)", "<rect transform='translate(1e400,0)' " + red + "/>",
       "transform not usable"},
      {"translate(10,1e400mm)", "<rect transform='translate(10,1e400mm)' " + red + "/>",
       "transform not usable"},
      {"scale(1e400)", "<rect transform='scale(1e400)' " + red + "/>", "transform not usable"},
      {"scale(1,-1e400)", "<rect transform='scale(1,-1e400)' " + red + "/>",
       "transform not usable"},
      {"rotate(1e400)", "<rect transform='rotate(1e400)' " + red + "/>", "transform not usable"},
      {"skewX(1e400)", "<rect transform='skewX(1e400)' " + red + "/>", "transform not usable"},
      {"skewY(-1e400)", "<rect transform='skewY(-1e400)' " + red + "/>", "transform not usable"},
      {"matrix(1e400 0 0 1 0 0)", "<rect transform='matrix(1e400 0 0 1 0 0)' " + red + "/>",
       "transform not usable"},
      {"a number too small to read is 0", "<rect transform='rotate(1e-400)' " + red + "/>", ""},
      {"text under a huge matrix",
       "<text transform='matrix(1e30 0 0 1e30 0 0)' y='20' font-size='10' fill='red'>ab</text>",
       "out of the drawing's reach"},
      {"a barcode under a huge matrix",
       "<vyr:barcode transform='matrix(1e30 0 0 1e30 0 0)' width='100' height='20' "
       "type='CODE39' data='AB'/>",
       "rectangle out of the drawing's reach"},
      {"a gradient whose transform overflows",
       "<linearGradient id='g' gradientTransform='matrix(1e200 0 0 1 0 0)'>"
       "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='red'/></linearGradient>"
       "<rect width='10' height='10' fill='url(#g)'/>",
       "gradient not filed"},
      {"an ordinary transform", "<rect transform='rotate(30) scale(2)' " + red + "/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogLines log;
    Block b(c.body + "<rect x='100' y='100' width='10' height='10' fill='blue'/>");
    const std::string warnings = joined(log.lines());
    if (*c.warning) {
      EXPECT_THAT(b.fillColors(), ElementsAre(kBlue));
      EXPECT_TRUE(b.only(GfxCall::Glyphs).empty());
      EXPECT_EQ(test::occurrences(warnings, c.warning), 1) << warnings;
      EXPECT_EQ(b.pixel(5, 5), kWhite);
      EXPECT_EQ(b.pixel(0, 100), kWhite);
    } else {
      EXPECT_THAT(b.fillColors(), ElementsAre(kRed, kBlue));
      EXPECT_EQ(warnings, "");
    }
    EXPECT_EQ(b.pixel(105, 105), kBlue);
  }
}

// A kind filed at run time under a name whose first letter has no transform reset: the
// registry alone decides what is drawn, the first letter only whether the transform is reset.
TEST(CSvgChildNodeTest, EveryRegisteredNameIsDrawnWhateverItsFirstLetter) {
  ElementRegistry::instance().add("marker", [](CSvgChildNode& reader, const XmlNode&) {
    gfx::Path path;
    path.addRectangle({0, 0, 3, 3});
    reader.paint(path);
  });
  Block b("<marker fill='#00FF00' transform='translate(5,5)'/>");
  ASSERT_EQ(b.fillColors(), std::vector<uint32_t>{kGreen});
  EXPECT_EQ(b.only(GfxCall::Fill)[0].transform, gfx::Matrix(1, 0, 0, 1, 5, 5));
  EXPECT_EQ(b.transformAfter, gfx::Matrix(1, 0, 0, 1, 5, 5));
}

TEST(CSvgChildNodeTest, ClosingDocumentStopsTheRemainingSiblings) {
  CHeadlessViewerContext context;
  XmlDocument doc;
  ASSERT_TRUE(
      doc.loadXml("<svg><g><rect width='1' height='1'/><rect width='2' height='2'/></g>"
                  "<rect width='3' height='3'/></svg>"));
  CSvgChildNode node(0, &context);
  gfx::Recording recording({0, 0, 10, 10});
  RecordingGraphics g(recording);
  g.onCall = [&](const GfxCall&) { context.closing = true; };
  node.readNodes(doc.documentElement(), g);
  EXPECT_EQ(g.only(GfxCall::Fill).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Shapes, fill and stroke

TEST(CSvgChildNodeTest, ShapesFillModesAndGeometry) {
  struct Case {
    const char* element;
    gfx::FillMode mode;
    gfx::Rect bounds;
  } cases[] = {
      {"<rect x='10' y='20' width='30' height='40'/>", gfx::FillMode::Alternate, {10, 20, 30, 40}},
      {"<circle cx='50' cy='60' r='10'/>", gfx::FillMode::Alternate, {40, 50, 20, 20}},
      {"<ellipse cx='50' cy='60' rx='10' ry='5'/>", gfx::FillMode::Alternate, {40, 55, 20, 10}},
      {"<polygon points='0,0 10,0 10,10'/>", gfx::FillMode::Alternate, {0, 0, 10, 10}},
      {"<polyline points='0,0 10,5 20,0'/>", gfx::FillMode::Alternate, {0, 0, 20, 5}},
      {"<path d='M 10 10 L 30 10 L 30 50 Z'/>", gfx::FillMode::Winding, {10, 10, 20, 40}},
  };
  for (const Case& c : cases) {
    Block b(c.element);
    ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u) << c.element;
    const GfxCall fill = b.only(GfxCall::Fill)[0];
    EXPECT_EQ(fill.fillMode, c.mode) << c.element;
    EXPECT_NEAR(fill.bounds.x, c.bounds.x, 1e-9) << c.element;
    EXPECT_NEAR(fill.bounds.y, c.bounds.y, 1e-9) << c.element;
    EXPECT_NEAR(fill.bounds.width, c.bounds.width, 1e-9) << c.element;
    EXPECT_NEAR(fill.bounds.height, c.bounds.height, 1e-9) << c.element;
  }
  // Nothing to draw: no points, one point, no size.
  Block empty(
      "<polygon/><polygon points='1,1'/><polyline points='1 2 3'/><rect width='0' height='5'/>"
      "<circle r='0'/><path/>");
  EXPECT_TRUE(empty.calls.empty());
}

TEST(CSvgChildNodeTest, PaintsOpacityAndPenValues) {
  Block b(
      "<rect width='10' height='10' fill='#ff0000' fill-opacity='0.5' stroke='blue' "
      "stroke-width='4' stroke-opacity='0.2' stroke-linejoin='round' stroke-linecap='square'/>"
      "<line x1='0' y1='0' x2='10' y2='0' stroke='red' stroke-linecap='round' "
      "stroke-linejoin='bevel'/>"
      "<rect width='10' height='10' fill='none' stroke='red' stroke-width='0'/>");
  EXPECT_THAT(b.fillColors(), ElementsAre(0x7FFF0000u, 0xFF000000u));
  const auto strokes = b.only(GfxCall::Stroke);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].color.argb, 0x330000FFu);
  EXPECT_EQ(strokes[0].width, 4);
  EXPECT_EQ(strokes[0].miterLimit, 3);
  EXPECT_EQ(strokes[0].join, gfx::LineJoin::Round);
  EXPECT_EQ(strokes[0].startCap, gfx::LineCap::Square);
  EXPECT_EQ(strokes[0].endCap, gfx::LineCap::Square);
  EXPECT_EQ(strokes[0].dashCap, gfx::DashCap::Flat);
  // The default stroke width is 2.5; round caps everywhere.
  EXPECT_EQ(strokes[1].width, 2.5);
  EXPECT_EQ(strokes[1].join, gfx::LineJoin::Bevel);
  EXPECT_EQ(strokes[1].dashCap, gfx::DashCap::Round);
}

TEST(CSvgChildNodeTest, DashLengthsInPenWidthsWithTheZeroFix) {
  struct Case {
    double width;
    std::vector<double> entries;
    int count;
    std::vector<double> pattern;
    std::vector<double> entriesAfter;
  } cases[] = {
      {5, {0, 10}, 2, {1, 1}, {5, 5}},            // a zero dash takes one width from the gap
      {50, {1, 100}, 2, {1, 1}, {50, 50}},        // below a twentieth of the width counts as 0
      {5, {10, 5, 0}, 3, {2, 1, 1}, {10, 5, 5}},  // the last entry has no gap to take from
      {5, {7, 3}, 2, {1.4, 0.6}, {7, 3}},
      {10, {2.5, 10}, 2, {0.2, 1}, {2.5, 10}},  // halves go to the even digit
      {5, {5}, 1, {}, {5}},                     // one entry: solid
      {0, {5, 5}, 2, {}, {5, 5}},               // no width: no dashes
  };
  CSvgChildNode node(0);
  for (const Case& c : cases) {
    CSvgAttr attr(node.attr(), &node);
    attr.css.strokeWidth = c.width;
    attr.css.StrokeDashArray = c.entries;
    attr.css.StrokeDashArrayCount = c.count;
    const gfx::Pen pen = node.createPen(attr);
    EXPECT_EQ(pen.dashPattern(), c.pattern) << c.width << "/" << c.entries[0];
    EXPECT_EQ(attr.css.StrokeDashArray, c.entriesAfter) << c.width << "/" << c.entries[0];
  }
}

TEST(CSvgChildNodeTest, ALineIsFilledWithASolidBrushWhateverItsPaint) {
  CSvgChildNode node(0);
  CSvgAttr attr(node.attr(), &node);
  attr.css.fill.status = COLOR_STATUS_LINEAR_GRADIENT;
  attr.css.fill.alpha = 200;
  attr.css.fill.colorFactor = {1, 2, 3};
  auto brush = node.createBrush(attr, {0, 5, 100, 0});
  ASSERT_TRUE(brush);
  ASSERT_EQ(brush->kind(), gfx::BrushKind::Solid);
  EXPECT_EQ(static_cast<const gfx::SolidBrush&>(*brush).color().argb, 0xC8010203u);
}

TEST(CSvgChildNodeTest, RoundedRectangleRadii) {
  struct Case {
    const char* attrs;
    bool rounded;
    gfx::Point first;  // a rounded figure starts on the left edge, below the corner
    gfx::Rect bounds;
  } cases[] = {
      // rx is cut to half the width, then copied to ry without the height's limit: four arcs
      // in 40 x 40 boxes, the lower two reaching above the upper two.
      {"x='0' y='0' width='40' height='10' rx='30'", true, {0, 20}, {0, -10, 40, 30}},
      {"x='10' y='10' width='60' height='40' ry='5'", true, {10, 15}, {10, 10, 60, 40}},
      {"x='10' y='10' width='60' height='40' rx='0' ry='0'", false, {10, 10}, {10, 10, 60, 40}},
      {"x='10' y='10' width='60' height='40' rx='-3' ry='-3'", false, {10, 10}, {10, 10, 60, 40}},
  };
  for (const Case& c : cases) {
    Block b(std::string("<rect ") + c.attrs + "/>");
    ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u) << c.attrs;
    const GfxCall fill = b.only(GfxCall::Fill)[0];
    EXPECT_EQ(fill.hasCurves, c.rounded) << c.attrs;
    EXPECT_NEAR(fill.points.front().x, c.first.x, 1e-9) << c.attrs;
    EXPECT_NEAR(fill.points.front().y, c.first.y, 1e-9) << c.attrs;
    EXPECT_NEAR(fill.bounds.y, c.bounds.y, 1e-9) << c.attrs;
    EXPECT_NEAR(fill.bounds.width, c.bounds.width, 1e-9) << c.attrs;
    EXPECT_NEAR(fill.bounds.height, c.bounds.height, 1e-9) << c.attrs;
  }
  // Pixels: the corner of a radius-40 rectangle stays empty, its middle and edges are filled.
  Block px("<rect x='20' y='20' width='160' height='160' rx='40' fill='red'/>");
  EXPECT_EQ(px.pixel(24, 24), kWhite);
  EXPECT_EQ(px.pixel(100, 100), kRed);
  EXPECT_EQ(px.pixel(100, 22), kRed);
}

TEST(CSvgChildNodeTest, PolarPointsTurnClockwiseFromTwelve) {
  Block b("<polygon cx='100' cy='100' vyr:polar-coordinate='true' points='50,90 50,180 50,0'/>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
  const std::vector<gfx::Point> p = b.only(GfxCall::Fill)[0].points;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0].x, 150, 1e-6);
  EXPECT_NEAR(p[0].y, 100, 1e-6);
  EXPECT_NEAR(p[1].x, 100, 1e-6);
  EXPECT_NEAR(p[1].y, 150, 1e-6);
  EXPECT_NEAR(p[2].x, 100, 1e-6);
  EXPECT_NEAR(p[2].y, 50, 1e-6);
}

TEST(CSvgChildNodeTest, PieSliceIsExplodedAlongItsMiddle) {
  // Twelve to three o'clock, pushed a tenth of the radius towards half past one:
  // dx = round(cos(-45°) * 5) = 3.5, dy = -3.5.
  Block b(
      "<vyr:pie cx='100' cy='100' r='50' start-angle='0' sweep-angle='90' distance='0.1' "
      "fill='red'/>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
  const gfx::Rect r = b.only(GfxCall::Fill)[0].bounds;
  EXPECT_NEAR(r.x, 103.5, 1e-6);
  EXPECT_NEAR(r.y, 46.5, 1e-6);
  EXPECT_NEAR(r.width, 50, 1e-6);
  EXPECT_NEAR(r.height, 50, 1e-6);
  EXPECT_EQ(b.pixel(125, 75), kRed);
  EXPECT_EQ(b.pixel(95, 75), kWhite);    // left of twelve o'clock
  EXPECT_EQ(b.pixel(125, 105), kWhite);  // below three o'clock

  // One radius stands for both: three to nine o'clock is the lower half of a circle.
  Block half("<vyr:pie cx='100' cy='100' rx='40' start-angle='90' sweep-angle='180'/>");
  ASSERT_EQ(half.only(GfxCall::Fill).size(), 1u);
  const gfx::Rect h = half.only(GfxCall::Fill)[0].bounds;
  EXPECT_NEAR(h.y, 100, 1e-6);
  EXPECT_NEAR(h.width, 80, 1e-6);
  EXPECT_NEAR(h.height, 40, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Clipping

TEST(CSvgChildNodeTest, ClipAppliesToTheElementAndItsChildrenThenTheFormerClipReturns) {
  Block b(
      "<clipPath id='c'><rect width='50' height='50'/><circle cx='150' cy='25' r='20'/>"
      "</clipPath>"
      "<g clip-path='url(#c)'><rect width='200' height='100' fill='red'/></g>"
      "<rect y='150' width='200' height='50' fill='blue'/>");
  // The clip shapes are collected, not drawn; both figures clip.
  EXPECT_THAT(b.fillColors(), ElementsAre(kRed, kBlue));
  const auto clips = b.only(GfxCall::Clip);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].figures, 2);
  EXPECT_EQ(b.pixel(25, 25), kRed);
  EXPECT_EQ(b.pixel(150, 25), kRed);
  EXPECT_EQ(b.pixel(100, 25), kWhite);
  EXPECT_EQ(b.pixel(100, 175), kBlue);  // the clip is gone after the group
}

TEST(CSvgChildNodeTest, AnInnerClipGivesBackTheGroupsClip) {
  Block b(
      "<clipPath id='left'><rect width='100' height='200'/></clipPath>"
      "<clipPath id='top'><rect width='200' height='100'/></clipPath>"
      "<g clip-path='url(#left)'>"
      "  <rect clip-path='url(#top)' width='200' height='200' fill='red'/>"
      "  <rect y='150' width='200' height='50' fill='blue'/>"
      "</g>");
  EXPECT_EQ(b.pixel(50, 50), kRed);
  EXPECT_EQ(b.pixel(150, 50), kWhite);
  EXPECT_EQ(b.pixel(50, 175), kBlue);
  EXPECT_EQ(b.pixel(150, 175), kWhite);  // still clipped by the group
}

TEST(CSvgChildNodeTest, ClipIsSetUnderTheTransformTheElementStartsFrom) {
  // The clip follows the group's transform for every child, first or not, and not the
  // element's own transform.
  Block b(
      "<clipPath id='c'><rect width='50' height='50'/></clipPath>"
      "<g transform='translate(100,0)'>"
      "  <rect width='1' height='1' fill='none'/>"
      "  <rect clip-path='url(#c)' transform='translate(0,100)' x='-100' y='-100' "
      "        width='200' height='200' fill='red'/>"
      "</g>");
  const auto clips = b.only(GfxCall::Clip);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].transform, gfx::Matrix(1, 0, 0, 1, 100, 0));
  EXPECT_EQ(b.pixel(125, 25), kRed);
  EXPECT_EQ(b.pixel(25, 25), kWhite);
  EXPECT_EQ(b.pixel(125, 125), kWhite);
}

TEST(CSvgChildNodeTest, ReferenceCyclesAreCutWithAWarning) {
  struct Case {
    const char* body;
    size_t fills;
  } cases[] = {
      // A use inside its own target.
      {"<defs><g id='a'><rect width='5' height='5'/><use xlink:href='#a'/></g></defs>"
       "<use xlink:href='#a'/>",
       1},
      // A clip path whose shape is clipped by the clip path itself.
      {"<clipPath id='c'><rect width='50' height='50' clip-path='url(#c)'/></clipPath>"
       "<rect clip-path='url(#c)' width='10' height='10'/>",
       1},
      // A clip path that uses an element clipped by the same clip path.
      {"<defs><g id='g' clip-path='url(#c)'><rect width='5' height='5'/></g></defs>"
       "<clipPath id='c'><use xlink:href='#g'/></clipPath>"
       "<use xlink:href='#g'/>",
       1},
  };
  for (const Case& c : cases) {
    LogLines log;
    Block b(c.body);
    EXPECT_EQ(b.only(GfxCall::Fill).size(), c.fills) << c.body;
    EXPECT_THAT(joined(log.lines()), HasSubstr("reference cycle cut")) << c.body;
  }
}

TEST(CSvgChildNodeTest, AClipPathInsideAClipElementIsIgnored) {
  Block b(
      "<clipPath id='d'><rect x='100' width='50' height='50'/></clipPath>"
      "<clipPath id='c'><rect width='50' height='50' clip-path='url(#d)'/></clipPath>"
      "<rect clip-path='url(#c)' width='200' height='200' fill='red'/>");
  EXPECT_THAT(b.fillColors(), ElementsAre(kRed));
  const auto clips = b.only(GfxCall::Clip);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].bounds, (gfx::Rect{0, 0, 50, 50}));
}

TEST(CSvgChildNodeTest, NestingDepthIsCapped) {
  std::string body;
  for (int i = 0; i < 150; ++i) body += "<g>";
  body += "<rect width='5' height='5'/>";
  for (int i = 0; i < 150; ++i) body += "</g>";
  body += "<rect width='6' height='6'/>";
  LogLines log;
  Block b(body);
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
  EXPECT_EQ(b.only(GfxCall::Fill)[0].bounds.width, 6);
  EXPECT_THAT(joined(log.lines()), HasSubstr("nested too deep"));
}

// ---------------------------------------------------------------------------------------------
// Definitions, references and paints

TEST(CSvgChildNodeTest, DefsFileElementsAndTheFirstOfTwoIdsWins) {
  LogLines log;
  Block b(
      "<defs><rect id='d' width='3' height='3'/><rect id='d' width='4' height='4'/>"
      "  <symbol id='s'><rect width='8' height='8'/></symbol></defs>"
      "<use xlink:href='#d'/><use xlink:href='#s'/><use xlink:href='#missing'/>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 2u);
  EXPECT_EQ(b.only(GfxCall::Fill)[0].bounds.width, 3);
  EXPECT_EQ(b.only(GfxCall::Fill)[1].bounds.width, 8);
  EXPECT_THAT(log.lines(), ElementsAre("WARN [SetDefsList.]id is duplicated.:d"));
}

TEST(CSvgChildNodeTest, UseReadsItsTargetWithItsOwnAttributeSet) {
  LogLines log;
  Block b(
      "<defs><rect id='r' transform='scale(2)' width='5' height='5'/></defs>"
      "<use xlink:href='#r' x='50' y='50' transform='translate(10,0)' fill='red'/>"
      "<use/>");
  ASSERT_EQ(b.only(GfxCall::Fill).size(), 1u);
  const GfxCall fill = b.only(GfxCall::Fill)[0];
  EXPECT_EQ(fill.color.argb, kRed);
  // x and y of the use are no translation.
  EXPECT_EQ(fill.transform, gfx::Matrix(2, 0, 0, 2, 10, 0));
  EXPECT_THAT(log.lines(), ElementsAre("WARN [CSvgChildNode]<use>:xlink:href=\"\""));
}

TEST(CSvgChildNodeTest, PaintReferences) {
  struct Case {
    const char* body;
    std::vector<uint32_t> fills;
    const char* warning;
  } cases[] = {
      // A solid paint keeps its own opacity (0.5 gives 127).
      {"<solidColor id='s1' solid-color='#00ff00' solid-opacity='0.5'/>"
       "<rect fill='url(#s1)' width='5' height='5'/>",
       {0x7F00FF00u},
       nullptr},
      // Not filed yet: nothing is filled.
      {"<rect fill='blue' style='fill:url(#s1)' width='5' height='5'/>"
       "<solidColor id='s1' solid-color='red'/>",
       {},
       "WARN [CSvgChildNode]not found id.:s1"},
      // An element that is no paint.
      {"<defs><rect id='r1'/></defs><rect fill='url(#r1)' width='5' height='5'/>",
       {},
       "WARN [CSvgChildNode]not found id.:r1"},
      {"<rect fill='none' width='5' height='5'/>", {}, nullptr},
      // A solid colour keeps the inherited paint's alpha.
      {"<g fill-opacity='0.2'><rect fill='red' width='5' height='5'/></g>", {0x33FF0000u}, nullptr},
  };
  for (const Case& c : cases) {
    LogLines log;
    Block b(c.body);
    EXPECT_EQ(b.fillColors(), c.fills) << c.body;
    if (c.warning) EXPECT_THAT(log.lines(), ElementsAre(c.warning)) << c.body;
    else EXPECT_TRUE(log.lines().empty()) << c.body << joined(log.lines());
  }
}

TEST(CSvgChildNodeTest, ASolidFillOverAnInheritedPaintServerStaysVisible) {
  // A gradient filed by hand, as its own unit files it.
  auto fileGradient = [](CSvgChildNode& node, const XmlNode& svg) {
    node.setColorDefsList("g", svg.firstChild(),
                          CSvgChildNode::paintServerColor(COLOR_STATUS_LINEAR_GRADIENT));
  };
  Block b("<linearGradient id='g'/><g fill='url(#g)'><rect fill='red' width='5' height='5'/></g>",
          fileGradient);
  EXPECT_THAT(b.fillColors(), ElementsAre(kRed));
}

TEST(CSvgChildNodeTest, StyleElementsServeLaterElements) {
  Block b(
      "<rect width='5' height='5'/>"
      "<style>rect{fill:red}</style>"
      "<rect width='5' height='5'/>"
      "<style><![CDATA[ .b{fill:blue} ]]></style>"
      "<circle class='b' r='5'/>");
  EXPECT_THAT(b.fillColors(), ElementsAre(0xFF000000u, kRed, kBlue));
}

TEST(CSvgChildNodeTest, ClipPathWithoutIdAndDuplicatePaintsAreWarned) {
  LogLines log;
  Block b(
      "<clipPath><rect width='5' height='5'/></clipPath>"
      "<solidColor id='s' solid-color='red'/><solidColor id='s' solid-color='blue'/>"
      "<rect fill='url(#s)' width='5' height='5'/>");
  EXPECT_THAT(b.fillColors(), ElementsAre(kRed));
  EXPECT_THAT(log.lines(), ElementsAre("WARN [CSvgChildNode]<clipPath>:id=\"\"",
                                       "WARN [< setColorDefsList.]id is duplicated.:s"));
}

}  // namespace
}  // namespace vy
