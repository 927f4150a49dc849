// What style costs a page: style-sheet declarations applied, ids and paints filed, transform
// functions read. Each is work of the page's budget in proportion to what the document holds,
// and a page that passes the budget with it is cut with the budget's one warning.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LogLines.h"
#include "Output.h"
#include "TextPieces.h"
#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

using test::occurrences;
using test::repeated;
using ::testing::HasSubstr;

struct PageRun {
  int64_t used = 0;
  std::string log;
  gfx::Raster raster;  // at 25.4 dpi: one pixel is a millimetre
};

// Draws a one-page document whose svg block covers the page and holds `body` and one element
// more (which a page past its limit does not reach), under a page work limit.
PageRun drawPage(const std::string& body, int64_t limit) {
  XmlDocument xml;
  EXPECT_TRUE(
      xml.loadXml("<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' "
                  "xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' height='297mm'>" +
                  body + "<rect/></svg></page></vyr>"))
      << xml.parseError();
  test::LogLines log;
  CHeadlessViewerContext context;
  context.options.pageWorkLimit = limit;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  CVyMetafile page(vyr, 1, false);
  PageRun run;
  run.used = context.workBudget.used();
  for (const std::string& line : log.lines()) run.log += line + "\n";
  if (page.fMeta) run.raster = gfx::rasterize(*page.fMeta, 25.4);
  return run;
}

std::string declarations(int n) {
  return repeated(n, [](int i) { return std::string(i ? ";" : "") + "stroke-width:1"; });
}

// A kind of style work: `body(n)` holds n of it; `what` names it in the budget's warning (empty
// when two names may meet the limit first); `cutAt` is an n whose page passes the default limit.
struct Kind {
  const char* name;
  std::function<std::string(int)> body;
  const char* what;
  int cutAt;
};

const Kind kKinds[] = {
    // An element without an id gets its element rule before and after its attributes.
    {"element rule of n declarations on ten elements",
     [](int n) {
       return "<style>rect{" + declarations(n) + "}</style>" +
              repeated(10, [](int) { return "<rect/>"; });
     },
     "rule", 10'001},
    {"id rule of n declarations on ten elements",
     [](int n) {
       return "<style>#a{" + declarations(n) + "}</style>" +
              repeated(10, [](int) { return "<g id='a'/>"; });
     },
     "rule", 20'001},
    {"n class rules of nine declarations on n elements, each of its own class",
     [](int n) {
       return "<style>" +
              repeated(
                  n, [](int i) { return ".c" + std::to_string(i) + "{" + declarations(9) + "}"; }) +
              "</style>" +
              repeated(n, [](int i) { return "<g class='c" + std::to_string(i) + "'/>"; });
     },
     "", 20'001},
    // A style element is read again through every use of it.
    {"style element of n rules read by ten uses",
     [](int n) {
       return "<defs><style id='s'>" +
              repeated(n, [](int i) { return ".c" + std::to_string(i) + "{x:1} "; }) +
              "</style></defs>" + repeated(10, [](int) { return "<use xlink:href='#s'/>"; });
     },
     "style", 20'001},
    // A long declaration costs by its length: a unit more for every 64 bytes.
    {"class rule of an n-byte declaration on ten elements",
     [](int n) {
       return "<style>.p{marker:" + std::string(static_cast<size_t>(n), 'a') + "}</style>" +
              repeated(10, [](int) { return "<g class='p'/>"; });
     },
     "", 1'300'000},
    {"style attribute of n declarations read by ten uses",
     [](int n) {
       return "<defs><rect id='r' style='" + declarations(n) + "'/></defs>" +
              repeated(10, [](int) { return "<use xlink:href='#r'/>"; });
     },
     "style", 20'001},
    {"n ids filed",
     [](int n) {
       return "<defs>" + repeated(n, [](int i) { return "<g id='i" + std::to_string(i) + "'/>"; }) +
              "</defs>";
     },
     "id", 200'001},
    {"n paints filed",
     [](int n) {
       return repeated(n, [](int i) {
         return "<solidColor id='s" + std::to_string(i) + "' solid-color='red'/>";
       });
     },
     "", 100'001},
    {"transform of n functions",
     [](int n) {
       return "<g transform='" + repeated(n, [](int) { return "translate(1,1) "; }) + "'/>";
     },
     "transform", 200'001},
    {"element rule of an n-function transform on ten elements",
     [](int n) {
       return "<style>rect{transform:" + repeated(n, [](int) { return "rotate(1) "; }) +
              "}</style>" + repeated(10, [](int) { return "<rect/>"; });
     },
     "", 10'001},
    {"gradient transform of n functions",
     [](int n) {
       return "<linearGradient id='g' gradientTransform='" +
              repeated(n, [](int) { return "matrix(1,0,0,1,0,0) "; }) + "'/>";
     },
     "transform", 200'001},
};

constexpr int64_t kNoLimit = int64_t{1} << 50;

TEST(StyleCostsTest, WorkGrowsLinearlyWithWhatThePageHolds) {
  constexpr int n = 500;
  for (const Kind& kind : kKinds) {
    const int64_t once = drawPage(kind.body(n), kNoLimit).used;
    const int64_t eight = drawPage(kind.body(8 * n), kNoLimit).used;
    // Counted at all: eight times as much costs well over four times as much.
    EXPECT_GT(eight, 4 * once) << kind.name;
    EXPECT_LE(eight, 8 * once) << kind.name;
  }
}

TEST(StyleCostsTest, APageThatPassesTheDefaultLimitIsCutWithOneWarning) {
  for (const Kind& kind : kKinds) {
    const PageRun run = drawPage(kind.body(kind.cutAt), CWorkBudget::kDefaultLimit);
    EXPECT_EQ(occurrences(run.log, "page cut: work limit reached."), 1) << kind.name;
    EXPECT_THAT(run.log, HasSubstr("page cut: work limit reached.:" + std::string(kind.what)))
        << kind.name;
    // The step that does not fit is refused whole: a long declaration may leave a little.
    EXPECT_GT(run.used, CWorkBudget::kDefaultLimit * 9 / 10) << kind.name;
    EXPECT_LE(run.used, CWorkBudget::kDefaultLimit) << kind.name;
  }
}

// What came before the cut is drawn; what comes after it is not.
TEST(StyleCostsTest, ACutPageDrawsWhatItReached) {
  const PageRun run = drawPage("<style>rect{" + declarations(50) +
                                   "}</style><rect width='20mm' height='20mm' fill='red'/>" +
                                   repeated(100, [](int) { return "<rect/>"; }) +
                                   "<rect x='100mm' width='20mm' height='20mm' fill='lime'/>",
                               1000);
  EXPECT_THAT(run.log, HasSubstr("page cut: work limit reached.:rule"));
  EXPECT_EQ(run.raster.pixel(10, 10).argb, 0xFFFF0000u);
  EXPECT_EQ(run.raster.pixel(110, 10).argb, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vy
