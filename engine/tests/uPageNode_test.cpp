// The page renderer and the page recording: placement of svg blocks, fit modes, overflow,
// backgrounds, includes, and the paper size of every page.

#include "uPageNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "Folders.h"
#include "LogLines.h"
#include "LoopbackHttpServer.h"
#include "Output.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uCommandParams.h"
#include "uGfxUtil.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::GfxCall;
using test::LogLines;
using test::RecordingGraphics;
using ::testing::HasSubstr;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

struct Doc {
  explicit Doc(const std::string& text, const std::string& inapi = inapiBaseUrl) : context(inapi) {
    connectDrawingLog();
    EXPECT_TRUE(xml.loadXml(text)) << xml.parseError();
    vyr.create(xml, 0);
  }
  // Shown page `page` at 254 dpi: one pixel per unit.
  gfx::Raster raster(int page) {
    CVyMetafile meta(vyr, page, false);
    return gfx::rasterize(*meta.fMeta, 254);
  }
  XmlDocument xml;
  CHeadlessViewerContext context;
  CVyrNode vyr{context};
};

// A page of 400 x 200 units on which bare numbers are units (254 dpi).
std::string smallDoc(const std::string& pages, const std::string& attrs = "") {
  return "<vyr dpi='254' paper-type='user' width='400' height='200' " + attrs + ">" + pages +
         "</vyr>";
}

std::string rectOf(const std::string& color, const std::string& box = "0 0 400 200") {
  std::string x, y, w, h;
  std::istringstream(box) >> x >> y >> w >> h;
  return "<rect x='" + x + "' y='" + y + "' width='" + w + "' height='" + h + "' fill='" + color +
         "'/>";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.01) << what;
  EXPECT_NEAR(actual.width, expected.width, 0.01) << what;
  EXPECT_NEAR(actual.height, expected.height, 0.01) << what;
}

TEST(CPageNodeTest, PlacementOfBlocksAtDpi96) {
  struct Case {
    const char* fit;
    const char* svg;
    gfx::Rect box, frame;
  } cases[] = {
      // No attributes: the block covers the page.
      {"", "<svg/>", {0, 0, 2100, 2970}, {0, 0, 2100, 2970}},
      // Bare view box numbers convert as pixels at the dpi.
      {"",
       "<svg width='100mm' height='50mm' viewBox='0 0 200 100'/>",
       {0, 0, 1000, 500},
       {0, 0, 529.17, 264.58}},
      {"",
       "<svg x='10mm' y='5mm' width='100mm' height='50mm' viewBox='10,20 200 100'/>",
       {100, 50, 1000, 500},
       {26.46, 52.92, 529.17, 264.58}},
      // A view box with three numbers is ignored; a zero size takes the page's.
      {"",
       "<svg width='100mm' height='50mm' viewBox='0 0 200'/>",
       {0, 0, 1000, 500},
       {0, 0, 2100, 2970}},
      {"",
       "<svg width='100mm' height='50mm' viewBox='0 0 0 -100'/>",
       {0, 0, 1000, 500},
       {0, 0, 2100, 264.58}},
      // Fit modes on a square view box (529.17 units) in a 1000 x 500 block.
      {"width",
       "<svg width='100mm' height='50mm' viewBox='0 0 200 200'/>",
       {0, 0, 529.17, 264.58},
       {0, 0, 1000, 1000}},
      {"height",
       "<svg width='100mm' height='50mm' viewBox='0 0 200 200'/>",
       {0, 0, 1058.33, 529.17},
       {0, 0, 500, 500}},
      {"both",
       "<svg width='100mm' height='50mm' viewBox='0 0 200 200'/>",
       {0, 0, 529.17, 529.17},
       {0, 0, 1000, 500}},
      // Overflow: the frame grows by the margins over 1.32 and covers the page.
      {"",
       "<svg overflow='visible' x='10mm' y='20mm' width='100mm' height='50mm' viewBox='0 0 200 100'/>",
       {0, 0, 2100, 2970},
       {-75.76, -151.52, 1362.5, 2135.79}},
  };
  for (const Case& c : cases) {
    Doc doc(std::string("<vyr paper-type='A4' fit-svg='") + c.fit + "'><page>" + c.svg +
            "</page></vyr>");
    gfx::Recording page({0, 0, 2100, 2970});
    RecordingGraphics g(page);
    CPageNode node(doc.vyr, g, {2100, 2970});
    node.readPage(doc.vyr.getPageXml(1));
    std::vector<GfxCall> blocks = g.only(GfxCall::DrawRecording);
    ASSERT_EQ(blocks.size(), 1u) << c.svg;
    expectRect(blocks[0].dest, c.box, std::string(c.fit) + c.svg);
    expectRect(blocks[0].source, c.frame, std::string(c.fit) + c.svg);
  }
}

TEST(CPageNodeTest, BlockIsCutToItsBoxUnlessItOverflows) {
  const std::string block = "x='100' y='50' width='200' height='100' viewBox='0 0 100 50'>" +
                            rectOf("#ff0000", "-20 -20 200 100");
  Doc cut(smallDoc("<page><svg " + block + "</svg></page>"));
  gfx::Raster r = cut.raster(1);
  // The view box maps onto the box at twice its size; what lies outside is cut off.
  EXPECT_EQ(r.pixel(101, 51).argb, kRed);
  EXPECT_EQ(r.pixel(298, 148).argb, kRed);
  EXPECT_EQ(r.pixel(98, 100).argb, kWhite);
  EXPECT_EQ(r.pixel(200, 152).argb, kWhite);

  Doc overflow(smallDoc("<page><svg overflow='visible' " + block + "</svg></page>"));
  r = overflow.raster(1);
  EXPECT_EQ(r.pixel(95, 100).argb, kRed);
  EXPECT_EQ(r.pixel(5, 100).argb, kWhite);
}

TEST(CPageNodeTest, EverySvgBlockIsDrawnInDocumentOrder) {
  // 150 blocks, each a column one unit wide: none is dropped.
  std::string page = "<page>";
  for (int i = 0; i < 150; ++i)
    page += "<svg x='" + std::to_string(i) + "' width='1' viewBox='0 0 1 200'>" +
            rectOf("#0000ff", "0 0 1 200") + "</svg>";
  // A later block covers an earlier one.
  page += "<svg>" + rectOf("#00ff00", "390 0 10 200") + "</svg><svg>" +
          rectOf("#ff0000", "395 0 5 200") + "</svg></page>";
  Doc doc(smallDoc(page));
  gfx::Raster r = doc.raster(1);
  for (int x : {0, 100, 149}) EXPECT_EQ(r.pixel(x, 100).argb, kBlue) << x;
  EXPECT_EQ(r.pixel(150, 100).argb, kWhite);
  EXPECT_EQ(r.pixel(392, 100).argb, kGreen);
  EXPECT_EQ(r.pixel(397, 100).argb, kRed);
}

TEST(CPageNodeTest, TheBlocksOwnStyleIsInheritedByItsElements) {
  // Pixel (25, 25) lies in a square at the origin; a glyph drawn at (10, 50), 40 high, covers
  // (30, 35); (125, 25) is where a square moved by the block's transform or x would be.
  const std::string square = "<rect width='50' height='50'/>";
  const std::string glyph = "<text x='10' y='50'>\u25a0</text>";
  const struct {
    const char* what;
    std::string page;
    int x, y;
    uint32_t color;
  } cases[] = {
      {"without a fill of the block's, the default", "<svg stroke-width='2'>" + square + "</svg>",
       25, 25, kBlack},
      {"the block's fill reaches a shape", "<svg fill='#ff0000'>" + square + "</svg>", 25, 25,
       kRed},
      {"and its style, read where it stands",
       "<svg fill='#ff0000' style='fill:#00ff00'>" + square + "</svg>", 25, 25, kGreen},
      {"a g overrides it", "<svg fill='#ff0000'><g fill='#0000ff'>" + square + "</g></svg>", 25, 25,
       kBlue},
      {"the element's own attribute too",
       "<svg style='fill:#ff0000'><rect width='50' height='50' fill='#00ff00'/></svg>", 25, 25,
       kGreen},
      {"its stroke (three units wide)",
       "<svg stroke='#0000ff' stroke-width='6' fill='none'><rect x='20' y='20' width='50' "
       "height='50'/></svg>",
       20, 40, kBlue},
      {"a text without a size of its own takes the block's",
       "<svg font-size='40' font-family='IPAGothic' fill='#ff0000'>" + glyph + "</svg>", 30, 35,
       kRed},
      {"so in the block's style",
       "<svg style='font-size:40;font-family:IPAGothic;fill:#0000ff'>" + glyph + "</svg>", 30, 35,
       kBlue},
      {"the block's transform and a position in its style move nothing",
       "<svg style='fill:#ff0000;x:100' transform='translate(100,0)'>" + square + "</svg>", 25, 25,
       kRed},
      {"nor is the element moved there",
       "<svg style='x:100' transform='translate(100,0)'>" + square + "</svg>", 125, 25, kWhite},
  };
  for (const auto& c : cases) {
    Doc doc(smallDoc("<page>" + c.page + "</page>"));
    EXPECT_EQ(doc.raster(1).pixel(c.x, c.y).argb, c.color) << c.what;
  }
  // A plain SVG document is one block: its root's style reaches its elements the same way.
  Doc plain(
      "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200' fill='#ff0000' "
      "style='stroke:#0000ff'><rect x='10' y='10' width='50' height='50' stroke-width='4'/></svg>");
  const gfx::Raster r = plain.raster(1);
  // (At 96 dpi, placed as a block without a viewBox: its stroke runs down from 56 to 84.)
  EXPECT_EQ(r.pixel(200, 150).argb, kRed);
  EXPECT_EQ(r.pixel(70, 150).argb, kBlue);
  EXPECT_EQ(r.pixel(30, 150).argb, kWhite);
}

TEST(CPageNodeTest, BackgroundsLieBeneathEveryBlock) {
  const std::string hidden = "<page type='hidden' id='red'><svg>" + rectOf("#ff0000") +
                             "</svg></page>"
                             "<page type='hidden' id='green'><svg>" +
                             rectOf("#00ff00", "0 0 400 100") + "</svg></page>";
  const std::string shown = "<page id='p1'><background id='red'/><svg>" +
                            rectOf("#0000ff", "150 50 100 100") +
                            "</svg><background id='green' viewOnly='true'/>"
                            "<background id='nothing'/></page>";
  Doc doc(smallDoc(hidden + shown));
  gfx::Raster preview = doc.raster(1);
  EXPECT_EQ(preview.pixel(200, 75).argb, kBlue);  // the block over both backgrounds
  EXPECT_EQ(preview.pixel(20, 20).argb, kGreen);  // the second background over the first
  EXPECT_EQ(preview.pixel(20, 180).argb, kRed);

  doc.context.printing = true;  // a preview-only background is absent from printed output
  gfx::Raster printed = doc.raster(1);
  EXPECT_EQ(printed.pixel(200, 75).argb, kBlue);
  EXPECT_EQ(printed.pixel(20, 20).argb, kRed);
}

TEST(CPageNodeTest, BackgroundsThatReachBackToTheirPageAreCut) {
  Doc doc(smallDoc("<page id='a'><background id='b'/><svg>" + rectOf("#ff0000", "0 0 100 200") +
                   "</svg></page>"
                   "<page id='b'><background id='a'/><background id='b'/><svg>" +
                   rectOf("#00ff00", "100 0 100 200") + "</svg></page>"));
  LogLines log;
  gfx::Raster r = doc.raster(1);
  EXPECT_EQ(r.pixel(50, 100).argb, kRed);
  EXPECT_EQ(r.pixel(150, 100).argb, kGreen);
  EXPECT_THAT(joined(log.lines()), HasSubstr("background.page within itself skipped."));
}

TEST(CPageNodeTest, ABarcodeDirectlyUnderThePageIsReadNotDrawn) {
  Doc doc(
      smallDoc("<page><barcode x='0' y='0' width='400' height='200' type='QR_UTF8' "
               "data='x' colour='red'/><svg/></page>"));
  LogLines log;
  gfx::Raster r = doc.raster(1);
  EXPECT_EQ(r.pixel(200, 100).argb, kWhite);
  EXPECT_EQ(r.pixel(5, 5).argb, kWhite);
  // Its attributes were read: only the one it does not know is logged.
  const std::string lines = joined(log.lines());
  EXPECT_THAT(lines, HasSubstr("CBarcodeAttr"));
  EXPECT_THAT(lines, HasSubstr("colour"));
  EXPECT_THAT(lines, ::testing::Not(HasSubstr("data")));
}

class IncludeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    commandParams::setParams(std::vector<std::string>{});
    for (const std::string& f : files) fs::remove(f);
  }
  std::string write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    files.push_back(path);
    return path;
  }
  std::vector<std::string> files;
};

TEST_F(IncludeTest, IncludedSvgBecomesABlockAtTheIncludesPlace) {
  commandParams::setParams(std::vector<std::string>{"doc.xml"});
  const std::string part =
      write(fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_include_part.svg"),
            "<svg>" + rectOf("#00ff00", "0 0 200 200") + "</svg>");
  const std::string broken =
      write(fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_include_broken.svg"),
            "<svg><g></svg>");
  Doc doc(smallDoc("<page><svg>" + rectOf("#ff0000") + "</svg><include file='" + part +
                   "'/><include/><include file='" + broken +
                   "'/><include file='/nonexistent/x.svg'/>"
                   "<svg>" +
                   rectOf("#0000ff", "300 0 100 200") + "</svg></page>"));
  LogLines log;
  gfx::Raster r = doc.raster(1);
  EXPECT_EQ(r.pixel(100, 100).argb, kGreen);  // after the first block, before the last
  EXPECT_EQ(r.pixel(250, 100).argb, kRed);
  EXPECT_EQ(r.pixel(350, 100).argb, kBlue);
  const std::string lines = joined(log.lines());
  EXPECT_THAT(lines, HasSubstr("<include> must have \"file\" attribute."));
  EXPECT_THAT(lines, HasSubstr("include:" + broken));
  // The page now holds the content; a second rendering finds it in place.
  EXPECT_EQ(doc.vyr.getPageXml(1).xml().find("<include file=\"" + part), std::string::npos);
  EXPECT_EQ(doc.raster(1).pixel(100, 100).argb, kGreen);
  EXPECT_TRUE(fs::exists(part));
}

TEST_F(IncludeTest, TheServicesDownloadIsDeletedOnceRead) {
  test::LoopbackHttpServer server;
  commandParams::setParams({"doc.xml", "-s", "S1", "-bu", "https://host.example/app/page.html"});
  std::random_device random;
  const std::string download = write(tempFolder() + "zz" + std::to_string(random() % 1000000000u),
                                     "<svg>" + rectOf("#00ff00") + "</svg>");
  server.reply(200, download);
  Doc doc(smallDoc("<page><include file='part.svg'/></page>"), server.baseUrl() + "/inapi/vyr/1");
  EXPECT_EQ(doc.raster(1).pixel(100, 100).argb, kGreen);
  EXPECT_FALSE(fs::exists(download));
}

TEST(CVyMetafileTest, EveryPageHasTheDocumentsPaperSize) {
  Doc doc(
      "<vyr paper-type='A4'><page width='1000' height='500' paper-type='A5'><svg/></page>"
      "<page type='hidden'><svg/></page></vyr>");
  CVyMetafile meta(doc.vyr, 1, false);
  ASSERT_TRUE(meta.fMeta);
  EXPECT_EQ(meta.fMeta->frame(), (gfx::Rect{0, 0, 2100, 2970}));
  meta.changePage(1, true);
  EXPECT_EQ(meta.fMeta->frame(), (gfx::Rect{0, 0, 2100, 2970}));
  // A page outside the document is an empty page of the paper's size.
  meta.changePage(5, false);
  EXPECT_EQ(meta.fMeta->frame(), (gfx::Rect{0, 0, 2100, 2970}));
}

}  // namespace
}  // namespace vy
