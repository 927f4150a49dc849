// Gradients and patterns as paint servers: stops as read, brushes as built, and pixels of
// shapes filled with them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "LogLines.h"
#include "Output.h"
#include "TestFiles.h"
#include "XmlDocument.h"
#include "uPatternNode.h"
#include "uSvgChildNode.h"
#include "uSvgLinearGradientNode.h"
#include "uSvgRadialGradientNode.h"

namespace vy {
namespace {

using test::LogLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Colours are 0xAARRGGBB. Green is 008000 rather than 00FF00 because that is what the CSS name
// green stands for, and the tests fill with the name.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF008000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The tolerance holds for each of the four bytes, alpha included, and is inclusive: 0xFFFF0000 and
// 0xFFF90000 differ by 6 in red and still match, 0xFFF80000 does not.
bool near(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

MATCHER_P(Near, expected, "") {
  *result_listener << std::hex << "0x" << arg;
  return near(arg, expected);
}

// One svg block drawn into a 200 x 200 recording at 254 dpi: one unit is one pixel.
struct Block {
  // All the work is done here: once constructed, a block has been parsed, drawn and rasterized,
  // and the tests only look at it. Anything that is to catch log lines must therefore exist before
  // the block.
  explicit Block(const std::string& body) : node(0), recording({0, 0, 200, 200}) {
    // The wrapper declares the xlink prefix, so that bodies can use xlink:href. A fatal assertion
    // cannot be used in a constructor, hence EXPECT: after a parse error the drawing still goes
    // on.
    EXPECT_TRUE(doc.loadXml("<svg xmlns:xlink='http://www.w3.org/1999/xlink'>" + body + "</svg>"))
        << doc.parseError();
    // Set before readNodes, because lengths are converted by this dpi while the nodes are read.
    node.attr().css.dpi = 254;
    {
      gfx::Graphics g(recording);
      node.readNodes(doc.documentElement(), g);
    }
    // The same 254 as above, so pixel (x, y) covers the unit square that starts at (x, y), and its
    // centre lies half a unit further on.
    raster = gfx::rasterize(recording, 254);
  }
  uint32_t pixel(int x, int y) const { return raster.pixel(x, y).argb; }

  XmlDocument doc;
  CSvgChildNode node;
  gfx::Recording recording;
  gfx::Raster raster;
};

std::vector<CSvgLinearGradStopNode> stopsOf(const std::string& stops) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml("<linearGradient>" + stops + "</linearGradient>"));
  return readGradientStops(doc.documentElement(), "test");
}

// ---------------------------------------------------------------------------------------------
// Stops

TEST(GradientStopTest, AttributesStyleAndTheirLimits) {
  struct Case {
    const char* stop;
    // Half opacity gives 0x7F: 0.5 x 255 is 127.5, which is cut to 127 and not rounded to 128.
    // Opacity 0 clears only the alpha byte and keeps the red.
    uint32_t argb;
    float offset;
  } cases[] = {
      {"<stop/>", 0xFF000000, 0},
      {"<stop offset='0.25' stop-color='#ff0000'/>", kRed, 0.25f},
      {"<stop offset='50%' stop-color='rgb(0,0,255)'/>", kBlue, 0.5f},
      {"<stop offset='' stop-color='green'/>", kGreen, 0},
      {"<stop stop-opacity='0.5' stop-color='red'/>", 0x7FFF0000, 0},
      {"<stop stop-opacity='50%' stop-color='red'/>", 0x7FFF0000, 0},
      // Opacity outside 0 .. 1 is clamped, never wrapped round.
      {"<stop stop-opacity='1.5' stop-color='red'/>", kRed, 0},
      {"<stop stop-opacity='-1' stop-color='red'/>", 0x00FF0000, 0},
      {"<stop style='stop-color: red ; stop-opacity:0' offset='1'/>", 0x00FF0000, 1},
      // An unreadable colour leaves black; styles of the element's own kind do not count.
      {"<stop stop-color='nocolour' fill='red' class='c'/>", 0xFF000000, 0},
      // Offsets are kept within 0 .. 1.
      {"<stop offset='-0.3'/>", 0xFF000000, 0},
      {"<stop offset='150%'/>", 0xFF000000, 1},
  };
  for (const Case& c : cases) {
    const auto stops = stopsOf(c.stop);
    ASSERT_EQ(stops.size(), 1u) << c.stop;
    EXPECT_EQ(stops[0].stopData, c.argb) << c.stop;
    EXPECT_FLOAT_EQ(stops[0].offset, c.offset) << c.stop;
  }
}

TEST(GradientStopTest, OffsetsNeverGoBelowThePreviousAndOnlyStopsCount) {
  const auto stops = stopsOf(
      "<stop offset='0.5'/><!-- c --><rect offset='0.1'/><stop offset='0.2'/>"
      "<stop offset='0.7'/>");
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_FLOAT_EQ(stops[0].offset, 0.5f);
  // Written as 0.2, which lies below the 0.5 before it, so it is raised to 0.5. The comment and
  // the rect between them add no stop.
  EXPECT_FLOAT_EQ(stops[1].offset, 0.5f);
  EXPECT_FLOAT_EQ(stops[2].offset, 0.7f);
  EXPECT_TRUE(readGradientStops(XmlNode(), "test").empty());
}

// ---------------------------------------------------------------------------------------------
// Linear gradients

TEST(LinearGradientTest, BrushRampEndPointsAndWrap) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.loadXml("<linearGradient><stop offset='0.2' stop-color='red'/>"
                  "<stop offset='0.8' stop-color='blue'/></linearGradient>"));
  CCss css;
  // Only x1 is set; x2 and y2 are left alone and count as 1, so by default the ramp runs to the
  // far corner of the box.
  css.x1_raw = 0.5;
  gfx::Matrix trans(2, 0, 0, 1, 0, 0);
  CSvgLinearGradientNode gradient;
  gradient.create(doc.documentElement(), css, trans);
  const auto brush = gradient.gradientBrush({10, 20, 100, 40});
  ASSERT_TRUE(brush);
  ASSERT_EQ(brush->kind(), gfx::BrushKind::LinearGradient);
  const auto& linear = static_cast<const gfx::LinearGradientBrush&>(*brush);
  // Fractions of the box: x is 10 + 0.5 x 100 = 60 and y is 20 + 0 x 40 = 20. The end is 10 + 100
  // = 110 and 20 + 40 = 60.
  EXPECT_EQ(linear.startPoint(), (gfx::Point{60, 20}));
  EXPECT_EQ(linear.endPoint(), (gfx::Point{110, 60}));
  // The first stop also covers the start; the last stop is stretched to the end.
  EXPECT_THAT(linear.interpolationColors(), ElementsAre(gfx::ColorStop{gfx::Color{kRed}, 0.0},
                                                        gfx::ColorStop{gfx::Color{kRed}, 0.2f},
                                                        gfx::ColorStop{gfx::Color{kBlue}, 1.0}));
  EXPECT_TRUE(linear.gammaCorrection());
  EXPECT_EQ(linear.wrapMode(), gfx::WrapMode::TileFlipXY);
  EXPECT_EQ(linear.transform(), trans);
}

TEST(LinearGradientTest, PixelsAtStopsAndTheMirroredRampBeyondTheEnd) {
  // x2 is 0.5, so the ramp ends at x 100 of a rectangle 200 wide, and the right half shows only
  // what lies beyond the end point.
  Block b(
      "<defs><linearGradient id='g' x1='0' x2='0.5' y2='0'>"
      "<stop offset='0' stop-color='red'/><stop offset='0.5' stop-color='green'/>"
      "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
      "<rect fill='url(#g)' x='0' y='0' width='200' height='20'/>");
  // Pixel centres: 0.5 is at offset 0.005, 49.5 at 0.495, 99.5 at 0.995 (the ramp changes
  // fast near the ends in linear light).
  EXPECT_TRUE(near(b.pixel(0, 10), kRed, 40));
  EXPECT_TRUE(near(b.pixel(49, 10), kGreen, 30));
  EXPECT_TRUE(near(b.pixel(99, 10), kBlue, 40));
  // Beyond the end point the ramp turns back towards red.
  EXPECT_THAT(b.pixel(150, 10), Near(b.pixel(49, 10)));
  EXPECT_THAT(b.pixel(100, 10), Near(b.pixel(99, 10)));
  EXPECT_THAT(b.pixel(199, 10), Near(b.pixel(0, 10)));
  // Gamma correction: a quarter of the way is lighter than the plain mix of the stored values.
  const uint32_t quarter = b.pixel(24, 10);
  // Pixel 24 is at offset 0.245, about 0.49 of the way from red to green. A plain mix would give
  // red 0x82 and green about 0x3F, both below these bounds.
  EXPECT_GT((quarter >> 16) & 0xFF, 0xA0u);
  EXPECT_GT((quarter >> 8) & 0xFF, 0x50u);
}

TEST(LinearGradientTest, StopsInsideTheRampAreFlatBeforeAndStretchedAfter) {
  Block b(
      "<linearGradient id='g'><stop offset='0.2' stop-color='red'/>"
      "<stop offset='0.8' stop-color='blue'/></linearGradient>"
      "<rect fill='url(#g)' x='50' y='0' width='100' height='20'/>");
  EXPECT_THAT(b.pixel(52, 10), Near(kRed));
  EXPECT_THAT(b.pixel(66, 10), Near(kRed));
  // The last stop moves from 0.8 to 1.0, so at 0.8 the colour is only (0.8 - 0.2) / 0.8 = 0.75 of
  // the way to blue.
  EXPECT_FALSE(near(b.pixel(130, 10), kBlue, 40));  // 80 % is not yet the last colour
  EXPECT_TRUE(near(b.pixel(149, 10), kBlue, 40));
}

TEST(LinearGradientTest, UserSpaceGradientTransformAndHref) {
  Block b(
      "<defs><linearGradient id='a'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></linearGradient></defs>"
      // Its own geometry, the stops of a.
      "<linearGradient id='u' xlink:href='#a' gradientUnits='userSpaceOnUse' x1='0' x2='0' "
      "y1='100' y2='200'/>"
      "<linearGradient id='t' xlink:href='#a' gradientUnits='userSpaceOnUse' x1='100' x2='200' "
      "y2='0' gradientTransform='matrix(0,1,-1,0,0,0)'/>"
      "<rect fill='url(#u)' x='0' y='100' width='100' height='100'/>"
      "<rect fill='url(#t)' x='100' y='0' width='100' height='100'/>");
  EXPECT_TRUE(near(b.pixel(50, 100), kRed, 40));
  EXPECT_TRUE(near(b.pixel(50, 199), kBlue, 40));
  EXPECT_THAT(b.pixel(0, 150), Near(b.pixel(99, 150)));
  // The ramp of x 100 .. 200 turned by 90 degrees about the origin runs down from y 100 to
  // 200, mirrored above: the box shows it from y 0 (blue) to 100 (red).
  EXPECT_TRUE(near(b.pixel(150, 99), kRed, 40));
  EXPECT_TRUE(near(b.pixel(150, 0), kBlue, 40));
  // Centre y 50.5 mirrors about 100 to 149.5, offset 0.495; the other pixel is at 150.5, offset
  // 0.505. The two differ by a hundredth of the ramp, hence the tolerance.
  EXPECT_TRUE(near(b.pixel(150, 50), b.pixel(50, 150), 4));
  EXPECT_THAT(b.pixel(101, 50), Near(b.pixel(199, 50)));
}

TEST(LinearGradientTest, DegenerateGradients) {
  struct Case {
    const char* gradient;
    // The colour of pixel (50, 50), in the middle of the filled rectangle; white means that the
    // gradient painted nothing.
    uint32_t inside;
  } cases[] = {
      // No stops: nothing.
      {"<linearGradient id='g'/>", kWhite},
      // A stop source that is not filed: no stops.
      {"<linearGradient id='g' xlink:href='#nothing'><stop stop-color='red'/></linearGradient>",
       kWhite},
      // One stop: flat.
      {"<linearGradient id='g'><stop offset='0.5' stop-color='red'/></linearGradient>", kRed},
      // Coinciding end points: the last stop's colour.
      {"<linearGradient id='g' x2='0' y2='0'><stop stop-color='red'/><stop offset='1' "
       "stop-color='blue'/></linearGradient>",
       kBlue},
  };
  for (const Case& c : cases) {
    Block b(std::string(c.gradient) + "<rect fill='url(#g)' width='100' height='100'/>");
    EXPECT_THAT(b.pixel(50, 50), Near(c.inside)) << c.gradient;
  }
}

// The gradient does exist but stands after the rectangle, so g is not yet filed when the fill is
// read. The style overrides the fill attribute, and its blue is no fallback.
TEST(LinearGradientTest, AFillThatNamesNoPaintServerPaintsNothing) {
  // Constructed first, since the warning is logged while the block's constructor draws.
  LogLines log;
  Block b(
      "<rect fill='blue' style='fill:url(#g)' width='100' height='100'/>"
      "<linearGradient id='g'><stop stop-color='red'/></linearGradient>");
  EXPECT_THAT(b.pixel(50, 50), Near(kWhite));
  EXPECT_THAT(log.lines(), ElementsAre("WARN [CSvgChildNode]not found id.:g"));
}

TEST(LinearGradientTest, ALineIsStillFilledSolid) {
  CSvgChildNode node(0);
  CSvgLinearGradientNode gradient;
  RSvgColor paint = CSvgChildNode::paintServerColor(COLOR_STATUS_LINEAR_GRADIENT);
  paint.server = &gradient;
  CSvgAttr attr(node.attr(), &node);
  attr.css.fill = paint;
  // A box without height, as a horizontal line has, leaves a gradient no area to spread over, so
  // the brush is solid, even though this gradient has no stops.
  EXPECT_EQ(node.createBrush(attr, {0, 0, 100, 0})->kind(), gfx::BrushKind::Solid);
  // Without stops the gradient paints nothing; without a gradient neither.
  EXPECT_FALSE(node.createBrush(attr, {0, 0, 100, 10}));
  attr.css.fill.server = nullptr;
  EXPECT_FALSE(node.createBrush(attr, {0, 0, 100, 10}));
}

// ---------------------------------------------------------------------------------------------
// Radial gradients

TEST(RadialGradientTest, BrushEllipseAndRamp) {
  XmlDocument doc;
  ASSERT_TRUE(
      doc.loadXml("<radialGradient><stop offset='0' stop-color='red'/><stop offset='0.5' "
                  "stop-color='green'/><stop offset='1' stop-color='blue'/></radialGradient>"));
  CCss css;
  css.cx_raw = css.cy_raw = 0.5;
  css.rx_raw = css.ry_raw = 0.5;
  CSvgRadialGradientNode gradient;
  gradient.create(doc.documentElement(), css);
  const auto brush = gradient.gradientBrush({0, 0, 100, 40});
  ASSERT_TRUE(brush);
  ASSERT_EQ(brush->kind(), gfx::BrushKind::PathGradient);
  const auto& radial = static_cast<const gfx::PathGradientBrush&>(*brush);
  // k = (100 + 40) / 50: horizontal radius 140, vertical 20 × 2.8.
  EXPECT_EQ(radial.ellipse(), (gfx::Rect{50 - 140, 20 - 56, 280, 112}));
  EXPECT_EQ(radial.centerPoint(), (gfx::Point{50, 20}));
  // The ramp runs from the rim inwards: position 0 is the edge of the enlarged ellipse and 1 its
  // centre. The stops therefore come in reverse, and offset o lands at 1 - o / 2.8, about 0.821
  // for 0.5.
  const auto& ramp = radial.interpolationColors();
  ASSERT_EQ(ramp.size(), 4u);
  // Two blue stops, at 0 and at about 0.643, keep the ring outside the gradient's own radius flat
  // in the last colour.
  EXPECT_EQ(ramp[0], (gfx::ColorStop{gfx::Color{kBlue}, 0.0}));
  EXPECT_EQ(ramp[1].color.argb, kBlue);
  EXPECT_DOUBLE_EQ(ramp[1].position, 1 - 1 / 2.8);
  EXPECT_EQ(ramp[2].color.argb, kGreen);
  EXPECT_DOUBLE_EQ(ramp[2].position, 1 - 0.5 / 2.8);
  EXPECT_EQ(ramp[3], (gfx::ColorStop{gfx::Color{kRed}, 1.0}));
}

TEST(RadialGradientTest, StopsAtTheirDistanceAndTheLastColourBeyond) {
  // rx 25, ry 10 about (50, 20); no gamma correction.
  Block b(
      "<radialGradient id='r' cx='0.5' cy='0.5' r='0.25'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></radialGradient>"
      "<rect fill='url(#r)' x='0' y='0' width='100' height='40'/>");
  // Red to blue without gamma correction, by the distance of the pixel's centre.
  auto expected = [](int x, int y) {
    // t is 0 at the centre and 1 on the ellipse. Pixel (62, 20) has 12.5 / 25 and 0.5 / 10, so t
    // is about 0.502 and the colour 0xFF7F0080.
    const double t = std::hypot((x + 0.5 - 50) / 25, (y + 0.5 - 20) / 10);
    const auto blue = static_cast<uint32_t>(std::lround(255 * t));
    return 0xFF000000u | (255 - blue) << 16 | blue;
  };
  // Points listed here must lie inside the ellipse, with t at most 1: the lambda does not clamp,
  // and 255 - blue would wrap below zero.
  for (auto [x, y] : {std::pair{50, 20}, {62, 20}, {56, 22}, {50, 24}, {40, 16}})
    EXPECT_TRUE(near(b.pixel(x, y), expected(x, y), 4)) << x << "," << y;
  EXPECT_THAT(b.pixel(76, 20), Near(kBlue));
  EXPECT_THAT(b.pixel(99, 20), Near(kBlue));
  EXPECT_THAT(b.pixel(0, 0), Near(kBlue));
}

TEST(RadialGradientTest, NothingIsPaintedOutsideTheEllipse) {
  // k = (50 + 50) / 10: the ellipse is a circle of radius 100 about the origin.
  Block b(
      "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='0' cy='0' r='10'>"
      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/></radialGradient>"
      "<rect fill='url(#r)' x='50' y='50' width='50' height='50'/>");
  // The centre (55.5, 55.5) is about 78.5 from the origin, within 100 but far beyond r 10, so it
  // has the last colour. (95.5, 95.5) is about 135 away and stays white.
  EXPECT_THAT(b.pixel(55, 55), Near(kBlue));
  EXPECT_THAT(b.pixel(95, 95), Near(kWhite));
}

TEST(RadialGradientTest, DegenerateGradients) {
  struct Case {
    const char* gradient;
    // The first case has a radius but no stops, and the stops decide: without them nothing is
    // painted, while without a radius the last stop's colour fills the shape.
    uint32_t inside;
  } cases[] = {
      {"<radialGradient id='r' r='0.5'/>", kWhite},
      // No radius (the default), or a flat one: the last stop's colour.
      {"<radialGradient id='r'><stop stop-color='red'/><stop offset='1' stop-color='blue'/>"
       "</radialGradient>",
       kBlue},
      {"<radialGradient id='r' rx='0.5' ry='0'><stop stop-color='red'/>"
       "<stop offset='1' stop-color='blue'/></radialGradient>",
       kBlue},
      // A first stop above 0 also colours the centre.
      {"<radialGradient id='r' cx='0.5' cy='0.5' r='0.5'><stop offset='0.5' stop-color='red'/>"
       "<stop offset='1' stop-color='blue'/></radialGradient>",
       kRed},
  };
  for (const Case& c : cases) {
    Block b(std::string(c.gradient) + "<rect fill='url(#r)' width='100' height='100'/>");
    EXPECT_THAT(b.pixel(50, 50), Near(c.inside)) << c.gradient;
  }
}

// ---------------------------------------------------------------------------------------------
// Patterns

TEST(PatternTest, TilesStartAtTheOriginWhateverTheShapesPosition) {
  // The second rectangle would catch tiles tied to the shape: moved by (7, 13), pixel (40, 40)
  // would fall at (13.5, 7.5) in a tile, inside the circle, and show red.
  for (const char* rect : {"x='0' y='0'", "x='7' y='13'"}) {
    Block b(
        "<defs><pattern id='p' width='20' height='20'>"
        "<circle cx='10' cy='10' r='10' fill='red'/></pattern></defs>"
        "<rect fill='url(#p)' " +
        std::string(rect) + " width='180' height='180'/>");
    // Multiples of 20 plus 10 are circle centres; the plain multiples in the next loop are tile
    // corners, which a radius of 10 does not reach.
    for (int t : {30, 50, 110, 170}) EXPECT_THAT(b.pixel(t, t), Near(kRed)) << rect << " " << t;
    for (int t : {40, 60, 120, 160}) EXPECT_THAT(b.pixel(t, t), Near(kWhite)) << rect << " " << t;
  }
}

TEST(PatternTest, XAndYChooseWhereInTheContentATileBegins) {
  Block b(
      "<pattern id='p' x='10' y='10' width='20' height='20'>"
      "<circle cx='10' cy='10' r='10' fill='red'/></pattern>"
      "<rect fill='url(#p)' width='200' height='200'/>");
  // Each tile begins at the circle's centre: its top left quarter is the circle's lower right.
  EXPECT_THAT(b.pixel(42, 42), Near(kRed));
  // 2.5 units each way from the tile's corner is inside the radius of 10; 8.5 each way is about 12
  // off and outside it.
  EXPECT_THAT(b.pixel(48, 48), Near(kWhite));
  // The tile's far quarter shows the content from 20 to 30, past the circle. The content is not
  // repeated within a tile, so nothing of another circle appears.
  EXPECT_THAT(b.pixel(55, 55), Near(kWhite));
}

TEST(PatternTest, ContentIsDrawnByADrawingNodeOfItsOwn) {
  // The content sees no paint filed outside it; a solid colour draws as usual.
  LogLines log;
  Block b(
      "<solidColor id='s' solid-color='blue'/>"
      "<pattern id='p' width='20' height='20'><rect fill='url(#s)' width='10' height='20'/>"
      "<rect fill='green' x='10' width='10' height='20'/></pattern>"
      "<rect fill='url(#p)' width='200' height='200'/>");
  EXPECT_THAT(b.pixel(5, 5), Near(kWhite));
  EXPECT_THAT(b.pixel(15, 5), Near(kGreen));
  EXPECT_THAT(log.lines(), ElementsAre("WARN [CSvgChildNode]not found id.:s"));
}

TEST(PatternTest, FrameFromTheViewBox) {
  struct Case {
    const char* viewBox;
    // Without four numbers that span an area, the frame is the pattern's own width and height at
    // the origin. A negative width loses its sign: 5,6,-10,20 gives 10 x 20 at (5, 6).
    gfx::Rect frame;
  } cases[] = {
      {"", {0, 0, 30, 40}},
      {"0 0 0 0", {0, 0, 30, 40}},
      {"5,6,-10,20", {5, 6, 10, 20}},
      {"1 2 3", {0, 0, 30, 40}},
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml(std::string("<pattern viewBox='") + c.viewBox + "'/>"));
    CCss css;
    css.dpi = 254;
    css.width = 30;
    css.height = 40;
    CPatternNode pattern;
    pattern.create(doc.documentElement(), css, 0, nullptr);
    EXPECT_EQ(pattern.frame, c.frame) << c.viewBox;
    EXPECT_TRUE(pattern.createBrush()) << c.viewBox;
  }
}

TEST(PatternTest, APatternWithoutAreaPaintsNothing) {
  // One size of zero and one left out: a missing height counts as none and is not taken from the
  // width or the content.
  for (const char* size : {"width='0' height='20'", "width='20'"}) {
    LogLines log;
    Block b(std::string("<pattern id='p' ") + size +
            "><rect fill='red' width='20' height='20'/></pattern>"
            "<rect fill='url(#p)' width='200' height='200'/>");
    EXPECT_THAT(b.pixel(5, 5), Near(kWhite)) << size;
    // This is the only line: the fill that names p does not add a not found warning as well.
    EXPECT_THAT(log.lines(), ElementsAre("WARN [CPatternNode]create.pattern without area.:p"));
  }
}

TEST(PatternTest, PatternsNestedTooDeepAreSkipped) {
  std::string body;
  // Each level has a width and a height, so that no warning about a missing area joins the one
  // expected.
  for (int i = 0; i < CSvgChildNode::maxDepth; ++i)
    body += "<pattern id='p" + std::to_string(i) + "' width='10' height='10'>";
  for (int i = 0; i < CSvgChildNode::maxDepth; ++i) body += "</pattern>";
  LogLines log;
  Block b(body);
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("read_pattern.nested too deep.")));
}

// ---------------------------------------------------------------------------------------------
// Fills sharing one gradient

// The gradient filed under `id` in the block.
const CPaintServer* serverOf(Block& b, const std::string& id) {
  RSvgColor paint;
  b.node.read_defs_color(id, paint);
  return paint.server;
}

size_t sharedDrawingsOf(Block& b, const std::string& id) {
  const CPaintServer* server = serverOf(b, id);
  // dynamic_cast yields null for a null pointer too, so an id without a server ends at the failure
  // below.
  if (auto linear = dynamic_cast<const CSvgLinearGradientNode*>(server))
    return linear->sharedDrawings();
  if (auto radial = dynamic_cast<const CSvgRadialGradientNode*>(server))
    return radial->sharedDrawings();
  // Needed because 0 is a proper answer as well, for gradients whose fills share nothing.
  ADD_FAILURE() << "no gradient " << id;
  return 0;
}

// Fills in bounding-box units of one size share one drawing of the gradient, each moved to its
// box, and show what the gradient's own brush shows there; gradients that do not move with the
// box (user units, a gradient transform that turns or scales) give each fill a brush of its own.
TEST(SharedGradientTest, FillsOfOneSizeShareOneDrawing) {
  const std::string gradients =
      "<defs><linearGradient id='l' x2='1' y2='1'><stop offset='0.1' stop-color='red'/>"
      "<stop offset='0.6' stop-color='#0c0' stop-opacity='0.5'/>"
      "<stop offset='0.9' stop-color='blue'/></linearGradient>"
      "<radialGradient id='r' cx='0.4' cy='0.5' r='0.5'><stop stop-color='white'/>"
      "<stop offset='1' stop-color='green'/></radialGradient>"
      "<linearGradient id='m' xlink:href='#l' gradientTransform='translate(5 3)'/>"
      "<linearGradient id='u' xlink:href='#l' gradientUnits='userSpaceOnUse' x2='40'/>"
      "<linearGradient id='t' xlink:href='#l' gradientTransform='matrix(0.9,0.3,-0.3,0.9,0,0)'/></defs>";
  struct Case {
    const char* id;
    // Three where the drawing can be moved, one for each size of box: 40 x 30, 60 x 30 and the
    // circle's 80 x 80. A pure translation, as in m, still moves with the box.
    size_t drawings;  // for the fills below: four of 40 x 30, one of 60 x 30, a circle
  } cases[] = {{"l", 3}, {"r", 3}, {"m", 3}, {"u", 0}, {"t", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string fill = std::string(" fill='url(#") + c.id + ")'";
    std::string shapes;
    // The four rectangles have the same size but different places, at (10, 10), (55, 17), (100,
    // 24) and (145, 31), so a drawing reused without being moved would show up.
    for (int i = 0; i < 4; ++i)
      shapes += "<rect x='" + std::to_string(10 + i * 45) + "' y='" + std::to_string(10 + i * 7) +
                "' width='40' height='30'" + fill + "/>";
    shapes += "<rect x='10' y='80' width='60' height='30'" + fill + "/>";
    shapes += "<circle cx='130' cy='150' r='40'" + fill + "/>";
    Block shared(gradients + shapes);
    EXPECT_EQ(sharedDrawingsOf(shared, c.id), c.drawings);

    // The same shapes, each filled with the gradient's own brush for its box.
    const CPaintServer* server = serverOf(shared, c.id);
    ASSERT_TRUE(server);
    gfx::Recording own({0, 0, 200, 200});
    {
      gfx::Graphics g(own);
      // A failed ASSERT_TRUE in a lambda leaves only the lambda, so the other shapes are still
      // drawn and compared.
      auto fillWithOwnBrush = [&](const gfx::Path& path) {
        const gfx::Rect box = path.bounds();
        std::unique_ptr<gfx::Brush> brush;
        if (auto linear = dynamic_cast<const CSvgLinearGradientNode*>(server))
          brush = linear->gradientBrush(box);
        else brush = static_cast<const CSvgRadialGradientNode*>(server)->gradientBrush(box);
        ASSERT_TRUE(brush);
        g.fillPath(*brush, path);
      };
      for (int i = 0; i < 4; ++i) {
        gfx::Path rect;
        rect.addRectangle({10.0 + i * 45, 10.0 + i * 7, 40, 30});
        fillWithOwnBrush(rect);
      }
      gfx::Path wide, circle;
      wide.addRectangle({10, 80, 60, 30});
      fillWithOwnBrush(wide);
      circle.addEllipse({90, 110, 80, 80});
      fillWithOwnBrush(circle);
    }
    const gfx::Raster expected = gfx::rasterize(own, 254);
    // Differences are counted, so that a broken gradient gives one failure and not up to 40000.
    int differ = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        differ += !near(shared.pixel(x, y), expected.pixel(x, y).argb, 3);
    EXPECT_EQ(differ, 0);
  }
}

// In a PDF the shared drawing is written once: every fill names it.
TEST(SharedGradientTest, APdfWritesTheSharedDrawingOnce) {
  std::string shapes;
  // Ten to a row and four rows, 20 apart, all 15 x 15: one box size, so one shared drawing is
  // expected.
  for (int i = 0; i < 40; ++i)
    shapes += "<rect x='" + std::to_string(i % 10 * 20) + "' y='" + std::to_string(i / 10 * 20) +
              "' width='15' height='15' fill='url(#g)'/>";
  Block b(
      "<linearGradient id='g'><stop stop-color='red'/><stop offset='1' stop-color='blue'/>"
      "</linearGradient>" +
      shapes);
  const std::string path =
      ::testing::TempDir() + "vy-shared-gradient-" + std::to_string(::getpid()) + ".pdf";
  const gfx::Recording* pages[] = {&b.recording};
  ASSERT_TRUE(gfx::writePdf(pages, path));
  const std::string pdf = test::readFile(path);
  // Removed before the checks, so that a failed one leaves no file behind.
  std::remove(path.c_str());
  size_t shadings = 0;
  // Searching on from at + 1 steps past the hit just counted; without it the loop would find the
  // same one for ever.
  for (size_t at = pdf.find("/ShadingType"); at != std::string::npos;
       at = pdf.find("/ShadingType", at + 1))
    ++shadings;
  EXPECT_EQ(shadings, 1u);
  EXPECT_THAT(pdf, ::testing::Not(HasSubstr("/Subtype /Image")));
}

// ---------------------------------------------------------------------------------------------
// Output

TEST(PaintServerOutputTest, GradientsAndPatternsStayVectorInPdf) {
  // Three bands of one page, one for each kind of paint server. The linear ramp ends half way
  // across, so its mirrored part has to be written as vectors too.
  Block b(
      "<linearGradient id='g' x2='0.5' y2='0'><stop stop-color='red'/><stop offset='1' "
      "stop-color='blue'/></linearGradient>"
      "<radialGradient id='r' cx='0.5' cy='0.5' r='0.5'><stop stop-color='red'/>"
      "<stop offset='1' stop-color='blue'/></radialGradient>"
      "<pattern id='p' width='20' height='20'><circle cx='10' cy='10' r='10' fill='red'/>"
      "</pattern>"
      "<rect fill='url(#g)' width='200' height='50'/>"
      "<rect fill='url(#r)' y='50' width='200' height='50'/>"
      "<rect fill='url(#p)' y='100' width='200' height='100'/>");
  const std::string path =
      ::testing::TempDir() + "vy-paint-servers-" + std::to_string(::getpid()) + ".pdf";
  const gfx::Recording* pages[] = {&b.recording};
  ASSERT_TRUE(gfx::writePdf(pages, path));
  const std::string pdf = test::readFile(path);
  std::remove(path.c_str());
  // In PDF, shading type 2 is an axial shading, type 3 a radial one, and pattern type 1 a tiling
  // pattern.
  EXPECT_THAT(pdf, HasSubstr("/ShadingType 2"));
  EXPECT_THAT(pdf, HasSubstr("/ShadingType 3"));
  EXPECT_THAT(pdf, HasSubstr("/PatternType 1"));
  EXPECT_THAT(pdf, ::testing::Not(HasSubstr("/Subtype /Image")));
}

}  // namespace
}  // namespace vy
