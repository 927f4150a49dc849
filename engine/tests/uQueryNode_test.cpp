// Page queries: "where" texts, update groups, and updates applied to the elements of a page
// as they are drawn.

#include "uQueryNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "LogLines.h"
#include "Output.h"
#include "TextPieces.h"
#include "XmlDocument.h"
#include "uGfxUtil.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

using test::LogLines;
using test::occurrences;
using test::repeated;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Splits "where" texts into an id and a child number. A childId of -1 stands for the element
// itself, so "#t:nth-child(-1)" ends the same as "#t", while 0 is a real index: the first child.
TEST(CQueryChildNodeTest, WhereTexts) {
  // A text without "#" leaves the id empty, as does "#" alone. Blanks around a plain id and around
  // the parts of a valid child number are dropped, so "#t :nth-child( 0 )" gives "t" and 0. A rest
  // after the colon that is not understood is kept unchanged, trailing blank included, as "t:hover
  // " shows.
  struct Case {
    const char* where;
    const char* id;
    int childId;
    bool error;
  } cases[] = {
      {"#a", "a", -1, false},
      {"# a ", "a", -1, false},
      {"a", "", -1, false},
      {"", "", -1, false},
      {"#", "", -1, false},
      {"#t:nth-child(2)", "t", 2, false},
      {"#t :nth-child( 0 )", "t", 0, false},
      {"#t:nth-child(-1)", "t", -1, false},
      // Empty brackets: the element itself, with an error line.
      {"#t:nth-child()", "t", -1, true},
      // Not a whole number: the whole rest stays the id (it names no element).
      {"#t:nth-child(x)", "t:nth-child(x)", -1, false},
      {"#t:hover ", "t:hover ", -1, false},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the line count checked below belongs to this text alone.
    LogLines log;
    CQueryChildNode update;
    update.setWhere(c.where);
    // The raw text is kept beside the parsed parts, blanks and all: "# a " stays in where although
    // the id becomes "a".
    EXPECT_EQ(update.where, c.where);
    EXPECT_EQ(update.id, c.id) << c.where;
    EXPECT_EQ(update.childId, c.childId) << c.where;
    EXPECT_EQ(log.lines().size(), c.error ? 1u : 0u) << c.where;
  }
}

// Loads one query and one svg element and files the updates, but applies none of them: a test does
// that by calling queryText on the elements in the order it wants them read.
struct Query {
  explicit Query(const std::string& updates, const std::string& content) {
    // EXPECT rather than ASSERT, because ASSERT_TRUE returns from the function and cannot be used
    // in a constructor. The markup has no white space between query and svg, since the sibling
    // steps below would otherwise land on a text node.
    EXPECT_TRUE(
        doc.loadXml("<page><query>" + updates + "</query><svg>" + content + "</svg></page>"))
        << doc.parseError();
    query.create(doc.documentElement().firstChild());
    svg = doc.documentElement().firstChild().nextSibling();
  }
  // The element children of the svg element, in order.
  XmlNode element(size_t i) const {
    // Rebuilt from the live tree on each call, so it shows changes made by earlier updates. Text
    // and comments are skipped here, unlike in nth-child numbers, which count them. An index past
    // the last element throws from at().
    std::vector<XmlNode> all;
    for (XmlNode c = svg.firstChild(); c; c = c.nextSibling())
      if (c.nodeType() == XmlNodeType::Element) all.push_back(c);
    return all.at(i);
  }
  // Declared first and so destroyed last, after the query and the node that were taken from it.
  XmlDocument doc;
  CQueryNode query;
  XmlNode svg;
};

// Every element of `node` and below, in document order, read as the renderer reads them:
// its group applied before its children are visited.
void readAll(CQueryNode& query, const XmlNode& node) {
  // The order is what makes the results repeatable: repeated ids use up their groups in document
  // order. The children are walked only after queryText, so the recursion sees the element as the
  // update left it, for example without children that a new text replaced. The node passed in is
  // not itself read.
  for (XmlNode c = node.firstChild(); c; c = c.nextSibling()) {
    if (c.nodeType() != XmlNodeType::Element) continue;
    query.queryText(c);
    readAll(query, c);
  }
}

// What a query does to a page: which update wins, the order in which they apply, what an
// appended style ends as, which groups apply to which reading of an id.
TEST(CQueryNodeTest, WhatUpdatesDoToAPage) {
  // Within a group the results are as if updates were applied from the last to the first, each
  // overwriting what is there. Take x='1' y='1' followed by z='2' x='2' on a rect with w and x:
  // the second gives x=2 and adds z, then the first sets x back to 1 and adds y, ending as w, x=1,
  // z=2, y=1. Style is joined with ";" instead, so "old" with s1, s2, s3 becomes "old;s3;s2;s1".
  struct Case {
    const char* name;
    const char* updates;
    const char* content;
    const char* expected;
  } cases[] = {
      {"the first of two updates of one attribute wins",
       "<update where='#a:nth-child(0)' fill='red'/><update where='#a:nth-child(0)' fill='blue'/>",
       "<g id='a'><rect/></g>", "<g id=\"a\"><rect fill=\"red\"/></g>"},
      {"each plain update of an id is a group of its own, one for each reading",
       "<update where='#a' fill='red'/><update where='#a' fill='blue'/>",
       "<rect id='a'/><rect id='a'/><rect id='a'/>",
       "<rect id=\"a\" fill=\"red\"/><rect id=\"a\" fill=\"blue\"/><rect id=\"a\"/>"},
      {"child updates join the first group of their id, wherever they stand",
       "<update where='#a' fill='red'/><update where='#a' fill='blue'/>"
       "<update where='#a:nth-child(0)' stroke='x'/>",
       "<g id='a'><rect/></g><g id='a'><rect/></g>",
       "<g id=\"a\" fill=\"red\"><rect stroke=\"x\"/></g><g id=\"a\" fill=\"blue\"><rect/></g>"},
      {"a plain update after a child update joins its group",
       "<update where='#a:nth-child(0)' stroke='x'/><update where='#a' fill='red'/>"
       "<update where='#a' fill='blue'/>",
       "<g id='a'><rect/></g><g id='a'><rect/></g>",
       "<g id=\"a\" fill=\"red\"><rect stroke=\"x\"/></g><g id=\"a\" fill=\"blue\"><rect/></g>"},
      {"styles are appended from the last update to the first",
       "<update where='#a:nth-child(0)' style='s1'/><update where='#a:nth-child(0)' style='s2'/>"
       "<update where='#a:nth-child(0)' style='s3'/><update where='#a:nth-child(1)' style='t1'/>"
       "<update where='#a:nth-child(1)' style='t2'/>",
       "<g id='a'><rect style='old'/><rect/></g>",
       "<g id=\"a\"><rect style=\"old;s3;s2;s1\"/><rect style=\"t2;t1\"/></g>"},
      {"an empty style is replaced, an empty piece appended",
       "<update where='#a:nth-child(0)' style='s1'/><update where='#a:nth-child(0)' style=''/>"
       "<update where='#a:nth-child(1)' style=''/><update where='#a:nth-child(1)' style='t2'/>"
       "<update where='#a:nth-child(2)' style='u1'/>",
       "<g id='a'><rect/><rect/><rect style=''/></g>",
       "<g id=\"a\"><rect style=\"s1\"/><rect style=\"t2;\"/><rect style=\"u1\"/></g>"},
      {"new attributes follow in the order they are first written",
       "<update where='#a:nth-child(0)' x='1' y='1'/><update where='#a:nth-child(0)' z='2' x='2'/>",
       "<g id='a'><rect w='0' x='0'/></g>",
       "<g id=\"a\"><rect w=\"0\" x=\"1\" z=\"2\" y=\"1\"/></g>"},
      {"many attributes of one target: new ones in the order first written",
       "<update where='#a:nth-child(0)' a='1' b='1' c='1'/>"
       "<update where='#a:nth-child(0)' d='2' b='2' style='s' e='2' x='2'/>",
       "<g id='a'><rect x='0' style='o' a='0'/></g>",
       "<g id=\"a\"><rect x=\"2\" style=\"o;s\" a=\"1\" d=\"2\" b=\"1\" e=\"2\" "
       "c=\"1\"/></g>"},
      {"the style of an update and the element's own stay in the element's order",
       "<update where='#a' fill='red' style='b' id='a'/>", "<rect style='a' id='a' x='1'/>",
       "<rect style=\"a;b\" id=\"a\" x=\"1\" fill=\"red\"/>"},
      {"children are counted with text and comments; past the last one nothing changes",
       "<update where='#a:nth-child(1)' fill='red'/><update where='#a:nth-child(3)' fill='red'/>",
       "<g id='a'><!--c--><rect/><rect/></g>",
       "<g id=\"a\"><!--c--><rect fill=\"red\"/><rect/></g>"},
      {"text: the first update's text stays, on the element and on its children",
       "<update where='#t'>one</update><update where='#t'>two</update>"
       "<update where='#g:nth-child(0)'>x</update><update where='#g:nth-child(0)'>y</update>"
       "<update where='#g:nth-child(1)'>z</update>",
       "<text id='t'>old</text><g id='g'><text>a</text><text/></g>",
       "<text id=\"t\">one</text><g id=\"g\"><text>x</text><text>z</text></g>"},
      {"an empty text changes nothing", "<update where='#t' fill='red'></update>",
       "<text id='t'>old</text>", "<text id=\"t\" fill=\"red\">old</text>"},
      {"an element's text replaced drops its children before earlier child updates apply",
       "<update where='#t:nth-child(1)'>X</update><update where='#t'>Y</update>",
       "<text id='t'>a<![CDATA[b]]></text>", "<text id=\"t\">Y</text>"},
      {"child updates filed after the element's text apply to its children before it",
       "<update where='#t'>Y</update><update where='#t:nth-child(1)' fill='red'>X</update>",
       "<text id='t'>a<![CDATA[b]]></text>", "<text id=\"t\">Y</text>"},
      {"a text child takes the text of a child update",
       "<update where='#t:nth-child(1)'>X</update>", "<text id='t'>a<![CDATA[b]]></text>",
       "<text id=\"t\">a<![CDATA[X]]></text>"},
      {"ids are matched exactly",
       "<update where='#A' fill='red'/><update where='#a ' fill='blue'/>",
       "<rect id='a'/><rect id='A'/>",
       "<rect id=\"a\" fill=\"blue\"/><rect id=\"A\" fill=\"red\"/>"},
  };
  for (const Case& c : cases) {
    LogLines log;
    Query q(c.updates, c.content);
    readAll(q.query, q.svg);
    std::string inner;
    // Only the children are written out, so the expected texts need no svg tag around them.
    for (XmlNode n = q.svg.firstChild(); n; n = n.nextSibling()) inner += n.xml();
    EXPECT_EQ(inner, c.expected) << c.name;
  }
}

// An attribute the element already has keeps its place and gets the new value (fill), one it lacks
// goes to the end (font-size), and one the update does not name stays (x).
TEST(CQueryNodeTest, AttributesStyleAndText) {
  Query q(
      "<update where='#t' fill='red' font-size='20'>new</update>"
      "<update where='#s' style='fill:red'/>",
      "<text id='t' x='5' fill='blue'>old</text><rect id='s' style='stroke:blue'/>");
  // The result tells whether a group was found for the element's id and applied.
  EXPECT_TRUE(q.query.queryText(q.element(0)));
  EXPECT_TRUE(q.query.queryText(q.element(1)));
  EXPECT_EQ(q.element(0).xml(), "<text id=\"t\" x=\"5\" fill=\"red\" font-size=\"20\">new</text>");
  EXPECT_EQ(q.element(1).getAttribute("style"), "stroke:blue;fill:red");
  // A group leaves the count once it is applied, so none is left after both ids have been read.
  EXPECT_EQ(q.query.groupCount(), 0u);
}

TEST(CQueryNodeTest, TheFirstUpdateWinsAndAGroupAppliesOnce) {
  Query q(
      "<update where='#a' fill='red'/><update where='#a:nth-child(0)' fill='green'/>"
      "<update where='#a' fill='blue'/><update where='#A' fill='black'/>",
      "<g id='a'><rect/></g><g id='a'><rect/></g><g id='a'><rect/></g>");
  // One group holds the first plain update and the child update; the second plain update is
  // the next group; "A" is another id.
  ASSERT_EQ(q.query.groupCount(), 3u);
  // The elements must be read in this order: the first reading of "a" takes the first group, the
  // second reading takes the next.
  EXPECT_TRUE(q.query.queryText(q.element(0)));
  EXPECT_EQ(q.element(0).getAttribute("fill"), "red");
  EXPECT_EQ(q.element(0).firstChild().getAttribute("fill"), "green");
  EXPECT_TRUE(q.query.queryText(q.element(1)));
  EXPECT_EQ(q.element(1).getAttribute("fill"), "blue");
  // The child update was filed in the first group and went with it, so the second element's child
  // gets nothing.
  EXPECT_FALSE(q.element(1).firstChild().hasAttribute("fill"));
  // Both groups of "a" are used up by now. The one still waiting is for "A", which does not match
  // this id.
  EXPECT_FALSE(q.query.queryText(q.element(2)));
  EXPECT_FALSE(q.element(2).hasAttribute("fill"));
}

TEST(CQueryNodeTest, AChildUpdateBeforeThePlainOneAppliesWithIt) {
  Query q(
      "<update where='#a:nth-child(1)' fill='green'/><update where='#a' fill='red'/>"
      "<update where='#a:nth-child(5)' fill='blue'/>",
      "<g id='a'><rect/><circle/></g>");
  // A child update opens a group if its id has none, and the first plain update joins that group.
  // Three updates with a single plain one among them therefore make one group.
  ASSERT_EQ(q.query.groupCount(), 1u);
  EXPECT_TRUE(q.query.queryText(q.element(0)));
  EXPECT_EQ(q.element(0).getAttribute("fill"), "red");
  // Child numbers start at 0, so 1 is the circle and the rect stays as it was. Number 5 is past
  // the two children and leaves no trace, not even an added node.
  EXPECT_EQ(q.element(0).xml(), "<g id=\"a\" fill=\"red\"><rect/><circle fill=\"green\"/></g>");
}

TEST(CQueryNodeTest, TextOfAnElementWithChildrenIsKept) {
  LogLines log;
  Query q("<update where='#t' fill='red'>new</update><update where='#e'>x</update>",
          "<text id='t'>a<tspan>b</tspan></text><rect id='e'/>");
  // The tspan is an element child, and that is what keeps the old text; text and CDATA children
  // alone do not prevent the replacement. The rest of the same update still applies, so fill is
  // set.
  q.query.queryText(q.element(0));
  q.query.queryText(q.element(1));
  EXPECT_EQ(q.element(0).xml(), "<text id=\"t\" fill=\"red\">a<tspan>b</tspan></text>");
  // An empty element takes the text of a text update.
  EXPECT_EQ(q.element(1).textContent(), "x");
  // The exact list also shows that filing the updates and filling the empty rect log nothing.
  EXPECT_THAT(log.lines(),
              ElementsAre("WARN [CQueryNode]query.text of an element with children not "
                          "replaced.:#t"));
}

TEST(CQueryNodeTest, OtherChildrenAndUnfiledUpdatesAreLeftOut) {
  // Must stand before the Query, whose constructor files the updates and so writes the warning
  // checked below.
  LogLines log;
  Query q("<update fill='red'/><update where='x' fill='red'/><other/>", "<rect id='x'/>");
  // An update with no "where", or with one lacking "#", has an empty id and is dropped without a
  // log line. Only the unknown element is reported.
  EXPECT_EQ(q.query.groupCount(), 0u);
  EXPECT_FALSE(q.query.queryText(q.element(0)));
  EXPECT_THAT(log.lines(), ElementsAre("WARN [CQueryNode]not use element.:other"));
}

// ---------------------------------------------------------------------------------------------
// On a page

TEST(CQueryNodeTest, APagesQueryReachesEveryBlockAsItsElementsAreDrawn) {
  CHeadlessViewerContext context;
  XmlDocument xml;
  // The query stands after the svg in the page, yet its updates must be in place when the svg is
  // drawn.
  ASSERT_TRUE(xml.loadXml(
      "<vyr dpi='254' paper-type='user' width='200' height='100'><page>"
      "<svg width='100' height='100' viewBox='0 0 100 100'>"
      "<rect id='r' width='50' height='50' fill='blue'/>"
      "<rect id='r' y='50' width='50' height='50' fill='blue'/>"
      "<g id='g' fill='blue'><rect x='50' width='50' height='50'/>"
      "<rect x='50' y='50' width='50' height='50'/></g></svg>"
      "<query><update where='#r' fill='red'/><update where='#g:nth-child(1)' fill='lime'/>"
      "</query></page></vyr>"));
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  CVyMetafile meta(vyr, 1, false);
  ASSERT_TRUE(meta.fMeta);
  // At this resolution the pixels line up with the viewBox, so each point checked below is the
  // middle of one of the four 50 by 50 squares.
  const gfx::Raster r = gfx::rasterize(*meta.fMeta, 254);
  EXPECT_EQ(r.pixel(25, 25).argb, 0xFFFF0000u);  // the first element with the id
  EXPECT_EQ(r.pixel(25, 75).argb, 0xFF0000FFu);  // not the second
  // Child 0 of the group has no update and keeps the blue inherited from the g element.
  EXPECT_EQ(r.pixel(75, 25).argb, 0xFF0000FFu);
  EXPECT_EQ(r.pixel(75, 75).argb, 0xFF00FF00u);  // the group's second child
}

// ---------------------------------------------------------------------------------------------
// What queries cost a page

struct PageRun {
  // Units taken from the context's work budget by the whole run, not by the query alone.
  int64_t used = 0;
  std::string log;
};

// Draws a one-page document whose svg block holds `content` and whose query holds `updates`.
PageRun drawPage(const std::string& updates, const std::string& content, int64_t limit) {
  XmlDocument xml;
  EXPECT_TRUE(xml.loadXml("<vyr paper-type='A4'><page><svg width='210mm' height='297mm'>" +
                          content + "</svg><query>" + updates + "</query></page></vyr>"))
      << xml.parseError();
  // Starts after the document is loaded, so the log holds what creating and drawing the page
  // writes.
  LogLines log;
  CHeadlessViewerContext context;
  // Set before the node is created, so that the limit holds for all the work that follows.
  context.options.pageWorkLimit = limit;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  CVyMetafile page(vyr, 1, false);
  PageRun run;
  // Read once the metafile has been constructed, since that is when the page is drawn.
  run.used = context.workBudget.used();
  for (const std::string& line : log.lines()) run.log += line + "\n";
  return run;
}

std::string n(int i) { return std::to_string(i); }

// A shape of queries that once cost the square of its size: n of it as updates and content.
struct QueryKind {
  const char* name;
  std::function<std::string(int)> updates;
  std::function<std::string(int)> content;
  int cutAt;  // an n whose page passes the default limit
};

// The kinds differ in what grows with n: the groups of one id, the updates in one group, the ids,
// the child numbers, or the children beside a single target. A search repeated for each update
// would show up in at least one of them.
const QueryKind kQueryKinds[] = {
    {"n plain updates of one id appending style, one group each",
     [](int count) {
       return repeated(count, [](int) { return "<update where='#a' style='fill:red'/>"; });
     },
     [](int) { return std::string("<rect id='a'/>"); }, 200'001},
    {"n updates of one child appending style, one group",
     [](int count) {
       return repeated(count,
                       [](int) { return "<update where='#a:nth-child(0)' style='fill:red'/>"; });
     },
     [](int) { return std::string("<g id='a'><rect style='stroke:blue'/></g>"); }, 200'001},
    {"n plain updates, an id each",
     [](int count) {
       // The same numbering is used for the rects in the content, so that updates and elements
       // pair up by id.
       return repeated(count, [](int i) { return "<update where='#r" + n(i) + "' fill='red'/>"; });
     },
     [](int count) { return repeated(count, [](int i) { return "<rect id='r" + n(i) + "'/>"; }); },
     200'001},
    {"n nth-child updates on a group of n",
     [](int count) {
       // Each update names another child. Walking from the first child every time would take about
       // n * n / 2 steps, some 125,000 for n = 500, where one pass over the children takes 500.
       return repeated(
           count, [](int i) { return "<update where='#g:nth-child(" + n(i) + ")' fill='red'/>"; });
     },
     [](int count) {
       return "<g id='g'>" + repeated(count, [](int) { return "<rect/>"; }) + "</g>";
     },
     200'001},
    {"n nth-child(1) updates on a group of 2n",
     [](int count) {
       return repeated(count, [](int) { return "<update where='#g:nth-child(1)' fill='red'/>"; });
     },
     [](int count) {
       // Twice as many children as updates, with all updates aimed at one child near the start, so
       // most of the elements are read without being changed.
       return "<g id='g'>" + repeated(2 * count, [](int) { return "<a/>"; }) + "</g>";
     },
     200'001},
};

TEST(QueryCostsTest, WorkGrowsLinearlyWithTheUpdates) {
  // 2 to the power of 50, far above what these pages use, so neither run is cut and the two totals
  // can be compared.
  constexpr int64_t kNoLimit = int64_t{1} << 50;
  constexpr int count = 500;
  for (const QueryKind& kind : kQueryKinds) {
    const int64_t once = drawPage(kind.updates(count), kind.content(count), kNoLimit).used;
    const int64_t eight = drawPage(kind.updates(8 * count), kind.content(8 * count), kNoLimit).used;
    // Eight times the size may cost at most eight times the work; quadratic cost would approach 64
    // times. Fixed cost of the page only lowers the ratio. The lower bound of 4 makes sure that
    // the work growing with n is really charged and is not hidden behind that fixed part.
    EXPECT_GT(eight, 4 * once) << kind.name;
    EXPECT_LE(eight, 8 * once) << kind.name;
  }
}

TEST(QueryCostsTest, APageWhoseUpdatesPassTheDefaultLimitIsCutWithOneWarning) {
  for (const QueryKind& kind : kQueryKinds) {
    const PageRun run =
        drawPage(kind.updates(kind.cutAt), kind.content(kind.cutAt), CWorkBudget::kDefaultLimit);
    // One warning for the page, however many updates are refused after the limit. The ":query"
    // ending checked next shows that the limit was met in the query and not in other drawing work.
    EXPECT_EQ(occurrences(run.log, "page cut: work limit reached."), 1) << kind.name;
    EXPECT_THAT(run.log, HasSubstr("page cut: work limit reached.:query")) << kind.name;
    // The page has to use nearly all of its budget before it is cut, and the total must not go
    // over the limit, even by the cost of the step that was refused.
    EXPECT_GT(run.used, CWorkBudget::kDefaultLimit * 9 / 10) << kind.name;
    EXPECT_LE(run.used, CWorkBudget::kDefaultLimit) << kind.name;
  }
}

// Each update costs a unit and one more for every 64 bytes of its attributes and text; past the
// limit the rest are not filed.
TEST(QueryCostsTest, UpdatesPastTheLimitAreRefused) {
  XmlDocument xml;
  ASSERT_TRUE(xml.loadXml(
      "<query><update where='#a' fill='red'/><update where='#b' style='" + std::string(200, 'x') +
      "'>" + std::string(100, 't') + "</update><update where='x'/>" +
      repeated(100, [](int i) { return "<update where='#c" + n(i) + "'/>"; }) + "</query>"));
  LogLines log;
  CWorkBudget budget;
  // The budget is started before create, which charges each update to it while filing.
  budget.start(50);
  CQueryNode query;
  query.create(xml.documentElement(), &budget);
  // 1, then 1 + (5 + 2 + 5 + 200 + 100) / 64, then 1 for an update that is not filed, then one for
  // each of the rest until the limit.
  EXPECT_EQ(budget.used(), 50);
  // 45 groups: one each for "#a" and "#b", and 43 of the "#c" updates, which cost one unit each
  // because their few bytes stay below 64. "#b" costs 5, as 312 / 64 rounds down to 4. The update
  // with where='x' takes its unit but adds no group. The other 57 are refused with a single
  // warning.
  EXPECT_EQ(query.groupCount(), 2u + (50 - 1 - 5 - 1));
  EXPECT_THAT(
      log.lines(),
      ElementsAre("WARN [CWorkBudget]page cut: work limit reached.:query/PageWorkLimit 50"));
}

}  // namespace
}  // namespace vy
