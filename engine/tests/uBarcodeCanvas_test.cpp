/*
 * Checks barcode drawing both as a list of graphics calls and as pixels. Most tests build a Page,
 * which parses an SVG body, lets CSvgChildNode draw it through a RecordingGraphics, keeps the
 * calls without the red background and rasterizes the same recording. The tests then compare
 * bounds, transforms and clips with the calls, and sample pixels to see what covers the
 * background. Others go straight to a lower step: the Code 128 text, the QR rectangles,
 * writeBarcode with numbers set by hand, or the bar generator with its text outliner.
 */
#include "uBarcodeCanvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "LogLines.h"
#include "Output.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uBarGfxPicture.h"
#include "uBarImage.h"
#include "uGfxUtil.h"
#include "uQRCodeGenerator.h"
#include "uSvgChildNode.h"

namespace vy {
namespace {

using test::GfxCall;
using test::LogLines;
using test::RecordingGraphics;
using ::testing::HasSubstr;

// Red is kept for the page's background: a red pixel means that nothing was drawn there, and Page
// drops red fills from its calls.
constexpr uint32_t kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Elements drawn into a 300 x 300 recording over a red background; one unit is one pixel at
// 254 dpi.
struct Page {
  // All the work is done here, so a test only reads the members afterwards. The body goes into the
  // document unescaped and has to be well-formed XML.
  explicit Page(const std::string& body) : recording({0, 0, 300, 300}) {
    XmlDocument doc;
    EXPECT_TRUE(doc.loadXml("<svg xmlns:vyr='urn:vyr'><rect width='300' height='300' fill='red'/>" +
                            body + "</svg>"))
        << doc.parseError();
    connectDrawingLog();
    CSvgChildNode node(0);
    node.attr().css.dpi = 254;
    RecordingGraphics g(recording);
    node.readNodes(doc.documentElement(), g);
    for (const GfxCall& c : g.calls)
      if (!(c.kind == GfxCall::Fill && c.color.argb == kRed)) calls.push_back(c);
    // Taken after all nodes are drawn, so that a test can tell whether a symbol put the transform
    // back.
    transformAfter = g.transform();
    raster = gfx::rasterize(recording, 254);
  }
  std::vector<GfxCall> only(GfxCall::Kind kind) const {
    std::vector<GfxCall> out;
    for (const GfxCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  // Floors rather than truncates: a point at -0.5 belongs to pixel -1, while a plain cast would
  // give pixel 0.
  uint32_t pixel(double x, double y) const {
    return raster.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))).argb;
  }

  gfx::Recording recording;
  std::vector<GfxCall> calls;  // without the background
  gfx::Matrix transformAfter;
  gfx::Raster raster;
};

// A linear symbol is drawn straight onto the page (no recording of its own, which a PDF would
// write as a stream of its own): its background first, in the symbol's own pixels, under a
// transform that stretches them into the rectangle, and cut to the rectangle.
const GfxCall* symbolBackground(const Page& p) {
  // Only the first fill is looked at: if it is not white, the symbol did not start with its
  // background and the result is null, as it is without any fill. The pointer leads into p.calls
  // and is valid only as long as the page.
  for (const GfxCall& c : p.calls)
    if (c.kind == GfxCall::Fill) return c.color.argb == kWhite ? &c : nullptr;
  return nullptr;
}

TEST(BarcodeCanvasTest, LinearSymbolIsItsDrawingStretchedIntoTheRectangle) {
  Page p("<vyr:barcode x='10' y='20' width='200' height='50' type='JAN' data='590123412345'/>");
  EXPECT_TRUE(p.only(GfxCall::DrawRecording).empty());
  const GfxCall* background = symbolBackground(p);
  ASSERT_NE(background, nullptr);
  // 10 + 96 modules + 10, 105 high: the recorded frame, not the stated 117 x 106.
  EXPECT_EQ(background->bounds, (gfx::Rect{0, 0, 116, 105}));
  // The corners of the frame must land on those of the rectangle, which takes a scale of 200 / 116
  // = 1.72 across and 50 / 105 = 0.48 down.
  const gfx::Point topLeft = background->transform.transform({0, 0});
  const gfx::Point bottomRight = background->transform.transform({116, 105});
  EXPECT_NEAR(topLeft.x, 10, 1e-9);
  EXPECT_NEAR(topLeft.y, 20, 1e-9);
  EXPECT_NEAR(bottomRight.x, 210, 1e-9);
  EXPECT_NEAR(bottomRight.y, 70, 1e-9);
  auto clips = p.only(GfxCall::Clip);
  ASSERT_EQ(clips.size(), 1u);
  // The clip path is given in page units, unlike the background, which is given in the symbol's
  // own pixels.
  EXPECT_EQ(clips[0].bounds, (gfx::Rect{10, 20, 200, 50}));
  EXPECT_TRUE(p.transformAfter.isIdentity());
  // The quiet zone covers the background; outside the rectangle the background shows.
  EXPECT_EQ(p.pixel(12, 40), kWhite);
  // The right quiet zone is 10 of the 116 pixels, about 17 units, so it runs from about 193 to
  // 210: 208 lies in it and 212 is past the rectangle.
  EXPECT_EQ(p.pixel(208, 40), kWhite);
  EXPECT_EQ(p.pixel(212, 40), kRed);
  EXPECT_EQ(p.pixel(100, 72), kRed);
}

TEST(BarcodeCanvasTest, RotationTurnsAboutTheTopLeftCorner) {
  Page p(
      "<vyr:barcode x='100' y='20' width='200' height='50' type='CODE39' data='AB' "
      "rotate='90'/>");
  const GfxCall* background = symbolBackground(p);
  ASSERT_NE(background, nullptr);
  gfx::Matrix expected;
  expected.rotateAt(90, {100, 20});
  // The corner is given in the symbol's own pixels, since the transform includes the stretch.
  // Unturned it would be at (100, 70); a quarter turn about (100, 20) takes it to (50, 20).
  const gfx::Point corner =
      background->transform.transform({0, background->bounds.height});  // bottom left
  EXPECT_NEAR(corner.x, expected.transform({100, 70}).x, 1e-9);
  EXPECT_NEAR(corner.y, expected.transform({100, 70}).y, 1e-9);
  EXPECT_TRUE(p.transformAfter.isIdentity());
  // Turned clockwise: the symbol lies left of x = 100, below y = 20, not in the rectangle.
  EXPECT_EQ(p.pixel(110, 30), kRed);
  // The turned symbol spans x from 50 to 100, so 52 is just inside its edge and 48 just outside.
  EXPECT_EQ(p.pixel(52, 22), kWhite);
  EXPECT_EQ(p.pixel(48, 22), kRed);
}

TEST(BarcodeCanvasTest, WideToNarrowRatioOnlyBetweenTwoAndThree) {
  // Measures the frame before it is stretched: on the page each symbol is 200 wide, so only this
  // width shows the ratio. The result is -1 when no background was drawn.
  auto frameWidth = [](const std::string& element) {
    Page p("<vyr:barcode width='200' height='50' type='CODE39' data='A' " + element + "/>");
    const GfxCall* background = symbolBackground(p);
    return background ? background->bounds.width : -1.0;
  };
  const double ratio20 = frameWidth("");
  // Without this check the equalities below would also hold if nothing were drawn, as -1 equals
  // -1.
  EXPECT_GT(ratio20, 0);
  // Ratios outside the range, on either side, give the same width as the default of 2.
  EXPECT_EQ(frameWidth("element='3.5'"), ratio20);
  EXPECT_EQ(frameWidth("element='1.5'"), ratio20);
  EXPECT_GT(frameWidth("element='3'"), ratio20);
  // The second decimal makes no difference to the width: 2.59 draws like 2.5.
  EXPECT_EQ(frameWidth("element='2.5'"), frameWidth("element='2.59'"));
}

TEST(BarcodeCanvasTest, Code128SetCDataCarriesExactlyTheDigitsWritten) {
  // Set C packs digits in pairs, so the last of an odd count has to be carried in set B: 12345
  // becomes two pairs, the switch and a single 5. Codes in square brackets come out in angle
  // brackets.
  struct Case {
    std::string data, expected;
  } cases[] = {
      {"12345", "1234<CODEB>5"},
      {"1", "<CODEB>1"},
      {"123456", "123456"},
      {"[FNC1]12345", "<FNC1>12345"},
      {"12[CODEB]x", "12<CODEB>x"},
      {"12A", "12A"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(code128SetCData(c.data), c.expected) << c.data;
}

// QR modules sampled at their centres on the page: the symbol with its quiet zone fills the
// rectangle, turned about its top-left corner, stretched when the rectangle is not square.
void expectModules(const Page& p, const TQRCodeGenerator& qr, gfx::Rect rect, double rotate) {
  // The operation added last acts first: a module is scaled to page units, moved to the
  // rectangle's corner, then turned about it. With 21 columns over 210 units at x = 10, the centre
  // of column 0 lies at 10 + 0.5 * 10 = 15.
  gfx::Matrix m;
  m.rotateAt(rotate, {rect.x, rect.y});
  m.translate(rect.x, rect.y);
  m.scale(rect.width / qr.Columns(), rect.height / qr.Rows());
  // Mismatches are counted and checked once, so that a misplaced symbol gives one failure instead
  // of one for each module.
  int wrong = 0;
  for (int r = 0; r < qr.Rows(); ++r)
    for (int c = 0; c < qr.Columns(); ++c) {
      gfx::Point centre = m.transform({c + 0.5, r + 0.5});
      if (p.pixel(centre.x, centre.y) != (qr.IsBlack(r, c) ? kBlack : kWhite)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(BarcodeCanvasTest, QrCodeIsOnePathOfRowRunsOverItsQuietZone) {
  // quietZone is the width expected in the drawing, not always the one written: 150 is not
  // accepted and leaves the default of 4.
  struct Case {
    std::string attributes;
    gfx::Rect rect;
    double rotate;
    int quietZone;
  } cases[] = {
      {"x='20' y='20' width='125' height='125'", {20, 20, 125, 125}, 0, 4},
      {"x='0' y='40' width='294' height='98' quietzone='150'", {0, 40, 294, 98}, 0, 4},
      {"x='10' y='10' width='210' height='210' quietzone='0'", {10, 10, 210, 210}, 0, 0},
      {"x='200' y='40' width='174' height='116' quietzone='1' rotate='90'",
       {200, 40, 174, 116},
       90,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Page p("<vyr:barcode type='QR_UTF8' data='QR 1' " + c.attributes + "/>");
    // A reference symbol made apart from the drawing. Encoding, data and quiet zone must equal
    // what the element asks for, or the modules differ.
    TQRCodeGenerator qr;
    qr.SetEncoding(qrUTF8NoBOM);
    qr.SetData("QR 1");
    qr.SetQuietZone(c.quietZone);
    auto fills = p.only(GfxCall::Fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].color.argb, kWhite);
    EXPECT_EQ(fills[0].bounds, (gfx::Rect{0, 0, double(qr.Columns()), double(qr.Rows())}));
    EXPECT_EQ(fills[1].color.argb, kBlack);
    // Under the winding rule, figures that run the same way stay filled where they overlap; the
    // alternate rule would cut holes there.
    EXPECT_EQ(fills[1].fillMode, gfx::FillMode::Winding);
    // Fewer figures than dark modules: runs along a row are one rectangle.
    int dark = 0;
    for (int r = 0; r < qr.Rows(); ++r)
      for (int col = 0; col < qr.Columns(); ++col) dark += qr.IsBlack(r, col);
    EXPECT_LT(fills[1].figures, dark);
    EXPECT_TRUE(p.transformAfter.isIdentity());
    expectModules(p, qr, c.rect, c.rotate);
  }
}

// The rectangles cover exactly the dark modules, each once, and are fewer than the runs along
// the rows: runs that line up in consecutive rows (the finder patterns' sides, at least) are one.
TEST(BarcodeCanvasTest, QrDarkModulesAreFewRectanglesThatCoverThemExactly) {
  for (const std::string& data :
       {std::string(), std::string("QR 1"), std::string(300, '7'), std::string(1000, 'x')}) {
    SCOPED_TRACE(data.size());
    TQRCodeGenerator qr;
    qr.SetEncoding(qrUTF8NoBOM);
    qr.SetData(data);
    const std::vector<RModuleRect> rectangles = darkModuleRectangles(qr);
    // One counter for each module: 1 is expected on a dark module and 0 on a light one, so a gap,
    // a spill onto a light module and an overlap all count as wrong.
    std::vector<int> cover(size_t(qr.Rows()) * qr.Columns(), 0);
    for (const RModuleRect& m : rectangles) {
      ASSERT_GT(m.columns, 0);
      ASSERT_GT(m.rows, 0);
      for (int r = m.row; r < m.row + m.rows; ++r)
        for (int c = m.column; c < m.column + m.columns; ++c) ++cover[size_t(r) * qr.Columns() + c];
    }
    int wrong = 0, runs = 0;
    for (int r = 0; r < qr.Rows(); ++r)
      for (int c = 0; c < qr.Columns(); ++c) {
        wrong += cover[size_t(r) * qr.Columns() + c] != (qr.IsBlack(r, c) ? 1 : 0);
        // A run starts at a dark module with no dark one to its left: dark, dark, light, dark
        // counts as 2.
        runs += qr.IsBlack(r, c) && (c == 0 || !qr.IsBlack(r, c - 1));
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(rectangles.size(), size_t(runs));
    // The drawn path is those rectangles.
    Page p("<vyr:barcode width='290' height='290' type='QR_UTF8' data='" + data + "'/>");
    auto fills = p.only(GfxCall::Fill);
    ASSERT_EQ(fills.size(), 2u);
    // The quiet zone was not set on qr, which does not matter here: it holds only light modules
    // and adds no rectangle.
    EXPECT_EQ(size_t(fills[1].figures), rectangles.size());
  }
}

TEST(BarcodeCanvasTest, QrCodeOfEmptyDataIsAVersionOneSymbol) {
  for (const char* type : {"QR_UTF8", "QR_UTF8_BOM", "QR_SHIFTJIS"}) {
    SCOPED_TRACE(type);
    Page p(std::string("<vyr:barcode width='290' height='290' type='") + type + "'/>");
    auto fills = p.only(GfxCall::Fill);
    ASSERT_EQ(fills.size(), 2u);
    // A version 1 symbol has 21 modules a side, and the default quiet zone adds 4 on each: 21 + 2
    // * 4 = 29.
    EXPECT_EQ(fills[0].bounds, (gfx::Rect{0, 0, 29, 29}));
  }
}

TEST(BarcodeCanvasTest, NothingDrawnForRefusedDataOrADegenerateRectangle) {
  // A rectangle without area is skipped silently, while data that the symbology cannot carry is
  // logged. The last case is one byte over the 2953 that the largest QR code can hold in byte
  // mode.
  struct Case {
    std::string element;
    bool warned;
  } cases[] = {
      {"<vyr:barcode width='0' height='50' data='590123412345'/>", false},
      {"<vyr:barcode width='100' height='0' type='QR_UTF8' data='x'/>", false},
      {"<vyr:barcode width='100' height='50' data='ABC'/>", true},
      {"<vyr:barcode width='100' height='50' type='CODE128'/>", true},
      {"<vyr:barcode width='100' height='50' type='ITF' data='12a'/>", true},
      {"<vyr:barcode width='100' height='100' type='QR_UTF8' data='" + std::string(2954, 'a') +
           "'/>",
       true},
  };
  for (const Case& c : cases) {
    // Cut short because the last element carries almost 3000 characters of data.
    SCOPED_TRACE(c.element.substr(0, 80));
    // Opened before the page, whose constructor does the drawing and so gives the warning.
    LogLines log;
    Page p(c.element);
    EXPECT_TRUE(p.calls.empty());
    EXPECT_EQ(p.pixel(50, 25), kRed);
    bool warned = false;
    for (const std::string& line : log.lines())
      warned = warned || line.find("not encoded") != std::string::npos;
    EXPECT_EQ(warned, c.warned);
  }
}

TEST(BarcodeCanvasTest, NonFiniteNumbersDrawNothingAndLeaveTheGraphicsUsable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double width, height, rotate;
  } cases[] = {{nan, 50, 0}, {100, inf, 0}, {100, 50, nan}, {100, 50, inf}};
  for (const Case& c : cases) {
    // One linear type and one QR type, as the two are drawn in different ways.
    for (EnumBarcodeType type : {BARCODE_JAN, BARCODE_QR_UTF8}) {
      gfx::Recording recording({0, 0, 200, 200});
      RecordingGraphics g(recording);
      CSvgAttr svgAttr(nullptr);
      svgAttr.css.x = {10};
      svgAttr.css.y = {10};
      svgAttr.css.width = c.width;
      svgAttr.css.height = c.height;
      CBarcodeAttr barcode;
      barcode.barcodeType = type;
      barcode.data = "590123412345";
      barcode.rotate = c.rotate;
      // Called directly, with the numbers put into the fields, so that no attribute parsing can
      // turn them away first.
      writeBarcode(g, XmlNode(), barcode, svgAttr);
      // Saves and clips are recorded as well, so the numbers have to be refused before the first
      // call on the graphics, not just before the first fill.
      EXPECT_TRUE(g.calls.empty());
      EXPECT_TRUE(g.transform().isIdentity());
      // Still drawing afterwards.
      gfx::Path square;
      square.addRectangle({0, 0, 5, 5});
      g.fillPath(gfx::SolidBrush(gfx::Color{kBlack}), square);
      EXPECT_EQ(gfx::rasterize(recording, 254).pixel(2, 2).argb, kBlack);
    }
  }
}

// The generator's texts go through the outliner; without one they draw nothing.
TEST(BarcodeCanvasTest, GeneratorTextsGoThroughTheOutliner) {
  int asked = 0;
  // Stands in for a font: each text becomes a solid block, 8 wide per character and as high as the
  // font, which a single pixel can detect.
  BarTextOutliner block = [&asked](const std::string& text, const RBarFont& font) {
    ++asked;
    RBarTextOutline line;
    line.width = 8.0 * text.size();
    line.height = font.height;
    line.path.addRectangle({0, 0, line.width, line.height});
    return line;
  };
  for (bool withText : {false, true}) {
    SCOPED_TRACE(withText);
    // The picture and the canvas each get the outliner, so both must be switched together.
    CBarGfxPicture picture(withText ? block : BarTextOutliner(noBarTextOutline));
    CBarGfxSurface canvas(withText ? block : BarTextOutliner(noBarTextOutline));
    TBarImage bar;
    bar.Picture = &picture;
    bar.Canvas = &canvas;
    bar.SetSymbolDisp(true);
    // Comes after the picture, the canvas and the text display are set, as the recording and
    // LastDrawing are read straight after it.
    bar.SetCode("590123412345");
    ASSERT_NE(picture.recording(), nullptr);
    const gfx::Raster raster = gfx::rasterize(*picture.recording(), 254);
    // The line stands below the bars, which make room for it only when it has a size.
    EXPECT_EQ(bar.LastDrawing().barHeight, withText ? 105 - 12 : 105);
    if (withText) {
      // With the text shown the bars are 105 - 12 = 93 high, so black in row 102 can only come
      // from the text's block.
      EXPECT_EQ(raster.pixel(20, 102).argb, kBlack);
    }
  }
  EXPECT_GT(asked, 0);
}

// The text layer outlines a generator's text in its cell: IPAGothic's digits are half an em wide.
TEST(BarcodeCanvasTest, TheTextLayerOutlinesGeneratorTexts) {
  RBarFont font;
  font.name = "IPAGothic";
  font.height = 20;
  const RBarTextOutline line = textLayerBarOutline("123", font);
  // Three digits of half an em at height 20: 3 * 10 = 30. The number holds only if the named font
  // is the one used.
  EXPECT_NEAR(line.width, 30, 0.01);
  EXPECT_EQ(line.height, 20);
  ASSERT_FALSE(line.path.isEmpty());
  const gfx::Rect ink = line.path.bounds();
  EXPECT_GE(ink.x, 0);
  EXPECT_LE(ink.right(), 30.01);
  EXPECT_GT(ink.y, 0);
  EXPECT_LE(ink.bottom(), 20);
  // A font without height must give an empty path rather than a failure.
  font.height = 0;
  EXPECT_TRUE(textLayerBarOutline("123", font).path.isEmpty());
}

}  // namespace
}  // namespace vy
