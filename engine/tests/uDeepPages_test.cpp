// Documents nested a million levels deep, read from their files as the viewer reads them: every
// page is drawn, given up and drawn again without a walk that goes as deep as the document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FontSetup.h"
#include "LogLines.h"
#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

using ::testing::HasSubstr;

// Each deep string below repeats its tags this many times, so a walk that takes one call frame per
// level would use up an ordinary thread's stack.
constexpr int kDeep = 1'000'000;

// The opening text may carry characters as well as a tag: nested("A<tspan>", "</tspan>", 2, "B")
// gives A<tspan>A<tspan>B</tspan></tspan>, so each level holds text beside its child. With zero
// levels only the inner text is left.
std::string nested(const std::string& open, const std::string& close, int levels,
                   const std::string& inner) {
  std::string text;
  // Reserves the exact final length, so the two million appends never move a string of several
  // megabytes.
  text.reserve(size_t(levels) * (open.size() + close.size()) + inner.size());
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

std::string svg(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm'>" + body + "</svg>";
}

// Built once and shared by the cases that use it: a million pairs of 3 and 4 bytes around a
// 28-byte rectangle make 7,000,028 bytes.
const std::string kGroups = nested("<g>", "</g>", kDeep, "<rect width='5' height='5'/>");
const std::string kSecondPage = "<page>" + svg("<rect width='6' height='6'/>") + "</page>";

class DeepPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the aliases are loaded once per process, while the assertion below still checks
    // the result for every test.
    static const bool aliases = text::loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf");
    ASSERT_TRUE(aliases);
    // The process id keeps test runs going on at the same time out of each other's files.
    folder_ = std::filesystem::temp_directory_path() / ("vy_deep_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DeepPageTest, EachFormIsDrawnGivenUpAndDrawnAgain) {
  const std::string deepFile = (folder_ / "deep.xml").string();
  // The unnamed stream closes at the end of the statement, so the whole file is on disk before a
  // document includes it.
  std::ofstream(deepFile, std::ios::binary) << svg(kGroups);
  const std::string smallFile = (folder_ / "small.xml").string();
  std::ofstream(smallFile, std::ios::binary) << svg("<rect width='7' height='7'/>");
  struct Case {
    const char* name;
    std::string pages;  // the root's children
    // Hidden pages don't count: the background case has two page elements but expects 1.
    int shown;
    const char* logged;  // a line the drawing writes
  } cases[] = {
      {"groups on the first of two pages", "<page>" + svg(kGroups) + "</page>" + kSecondPage, 2,
       "nested too deep"},
      {"tspans in a text",
       "<page>" +
           svg("<text x='10' y='40' font-size='12'>" + nested("A<tspan>", "</tspan>", kDeep, "B") +
               "</text>") +
           "</page>",
       1, ""},
      {"a query whose update and target hold deep tspans",
       "<page><query><update where='#t'>" + nested("n<tspan>", "</tspan>", kDeep, "") +
           "</update><update where='#u' fill='red'>new</update></query>" +
           svg("<text id='u' y='80'>" + nested("<tspan>", "</tspan>", kDeep, "x") +
               "</text><text id='t' y='40'>old</text>") +
           "</page>",
       1, "query.text of an element with children not replaced."},
      {"a hidden page drawn as a background",
       "<page type='hidden' id='bg'>" + svg(kGroups) + "</page><page><background id='bg'/>" +
           svg("<rect width='6' height='6'/>") + "</page>",
       1, "nested too deep"},
      // Its two million nodes are more than a page may copy.
      {"an include of a deep file, on two pages",
       "<page><include file='" + deepFile + "'/></page><page><include file='" + deepFile +
           "'/></page>",
       2, "page cut: work limit reached.:include"},
      {"an include element holding deep content",
       "<page><include file='" + smallFile + "'>" + nested("<g>", "</g>", kDeep, "") +
           "</include></page>",
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file.
    const std::string path = (folder_ / "doc.xml").string();
    std::ofstream(path, std::ios::binary) << "<vyr paper-type='A4'>" + c.pages + "</vyr>";
    XmlDocument xml;
    ASSERT_TRUE(xml.loadFile(path)) << xml.parseError();
    test::LogLines log;
    CHeadlessViewerContext context;
    // Declared after the context it is built on, so it is destroyed first.
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    ASSERT_EQ(vyr.getPageCount(), c.shown);
    // Each page in turn, as a print run draws them, then the first again, read anew.
    for (int page = 1; page <= c.shown; ++page) {
      // Leaves scope at the end of each round, so one page's drawing is given up before the next
      // page is made.
      CVyMetafile meta(vyr, page, false);
      EXPECT_TRUE(meta.fMeta) << page;
    }
    CVyMetafile again(vyr, 1, false);
    EXPECT_TRUE(again.fMeta);
    std::string lines;
    for (const std::string& l : log.lines()) lines += l + "\n";
    // The log covers all the drawings of the case, so the line may come from any of them.
    EXPECT_THAT(lines, HasSubstr(c.logged));
  }
}

}  // namespace
}  // namespace vy
