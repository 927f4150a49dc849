// Small documents that cost without bound when nothing counts the work: each one ends with its
// warning and a page, and the document goes on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FontSetup.h"
#include "Image.h"
#include "LocalFile.h"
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
using ::testing::HasSubstr;
using ::testing::Not;

std::string allLines(const test::LogLines& log) {
  std::string text;
  for (const std::string& l : log.lines()) text += l + "\n";
  return text;
}

TEST(HostileDocumentTest, FanOutIsCutByThePageBudget) {
  struct Case {
    const char* file;
    const char* what;
  } cases[] = {
      {"use-fanout.xml", "element"},            // ten uses per level, six levels
      {"class-fanout.xml", "class"},            // three classes per rule, sixteen levels
      {"background-fanout.xml", "background"},  // four backgrounds per page, ten levels
  };
  for (const Case& c : cases) {
    XmlDocument xml;
    ASSERT_TRUE(xml.loadFile(std::string(VY_TEST_DATA_DIR) + "/hostile/" + c.file)) << c.file;
    test::LogLines log;
    CHeadlessViewerContext context;
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    ASSERT_EQ(vyr.getPageCount(), 1) << c.file;
    CVyMetafile page(vyr, 1, false);
    EXPECT_TRUE(page.fMeta) << c.file;
    EXPECT_THAT(allLines(log), HasSubstr("page cut: work limit reached.:" + std::string(c.what)))
        << c.file;
    EXPECT_TRUE(context.workBudget.wasCut()) << c.file;
    EXPECT_LE(context.workBudget.used(), CWorkBudget::kDefaultLimit) << c.file;
  }
}

TEST(HostileDocumentTest, EachPageStartsWithAFreshBudget) {
  XmlDocument xml;
  std::string doc = "<vyr paper-type='A4'>";
  for (int page = 0; page < 2; ++page)
    doc +=
        "<page><svg><rect width='1' height='1'/><rect width='1' height='1'/>"
        "<rect width='1' height='1'/></svg></page>";
  ASSERT_TRUE(xml.loadXml(doc + "</vyr>"));
  test::LogLines log;
  CHeadlessViewerContext context;
  // Two of the three shapes: a unit each, and one for its fill.
  context.options.pageWorkLimit = 4;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  for (int page = 1; page <= 2; ++page) {
    CVyMetafile meta(vyr, page, false);
    EXPECT_TRUE(meta.fMeta);
    EXPECT_EQ(context.workBudget.used(), 4) << page;
  }
  EXPECT_THAT(allLines(log), HasSubstr("page cut: work limit reached.:element"));
}

// A page of text drawn with the fonts the programs use (the aliases load before any font is
// chosen, as at a program's start).
std::string svgPage(const std::string& body) {
  static const bool aliases = text::loadFontAliases(VY_SOURCE_DIR "/platform/text/vy-fonts.conf");
  EXPECT_TRUE(aliases);
  return "<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' width='210mm' "
         "height='297mm'>" +
         body + "<rect width='1' height='1'/></svg></page></vyr>";
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// One element that holds too much (characters, glyphs on the page, path segments, gradient
// stops) is cut by the page's budget where it passes it, with one warning, and the page is
// drawn with what it has. Documents are made here, small, under a small budget.
TEST(HostileDocumentTest, WhatOneElementHoldsIsCutByThePageBudget) {
  std::string stops;
  for (int i = 0; i < 3000; ++i)
    stops += "<stop offset='" + std::to_string(i / 3000.0) + "' stop-color='#" +
             (i % 2 ? "ff0000" : "0000ff") + "'/>";
  struct Case {
    const char* name;
    std::string document;
    const char* what;
  } cases[] = {
      // 20000 characters on one line: laying them out costs 2000 units.
      {"characters",
       svgPage("<text x='10' y='40' font-size='12'>" + repeated("漢字かなカナ日本語文", 2000) +
               "</text>"),
       "text"},
      // 5000 characters squeezed onto the page: each drawn glyph is a unit.
      {"glyphs",
       svgPage("<text x='10' y='40' font-size='12' textLength='500'>" +
               repeated("abcdefghij", 500) + "</text>"),
       "glyph"},
      {"glyph outlines",
       svgPage("<text x='10' y='40' font-size='12' textLength='500' "
               "stroke='black'>" +
               repeated("abcdefghij", 500) + "</text>"),
       "glyph"},
      {"path segments", svgPage("<path d='M0 0" + repeated(" L10 10 20 0", 2000) + "'/>"), "path"},
      {"gradient stops",
       svgPage("<defs><linearGradient id='g'>" + stops +
               "</linearGradient></defs><rect width='100' height='100' fill='url(#g)'/>"),
       "stop"},
  };
  for (const Case& c : cases) {
    XmlDocument xml;
    ASSERT_TRUE(xml.loadXml(c.document)) << c.name;
    test::LogLines log;
    CHeadlessViewerContext context;
    context.options.pageWorkLimit = 1000;
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    CVyMetafile page(vyr, 1, false);
    EXPECT_TRUE(page.fMeta) << c.name;
    const std::string lines = allLines(log);
    EXPECT_THAT(lines, HasSubstr("page cut: work limit reached.:" + std::string(c.what))) << c.name;
    EXPECT_EQ(occurrences(lines, "page cut"), 1) << c.name;
    // An outlined glyph's ten units that do not fit are refused.
    EXPECT_GT(context.workBudget.used(), 990) << c.name;
    EXPECT_LE(context.workBudget.used(), 1000) << c.name;
  }
}

// Glyphs off the page cost their layout only: a line of 20000 characters draws the few that
// reach the page (and neither outlines nor stamps the rest).
TEST(HostileDocumentTest, GlyphsOffThePageAreNotDrawn) {
  for (const char* fill : {"black", "none' stroke='black"}) {
    XmlDocument xml;
    ASSERT_TRUE(
        xml.loadXml(svgPage("<text x='10' y='40' font-size='12' fill='" + std::string(fill) + "'>" +
                            repeated("abcdefghij", 2000) + "</text>")));
    test::LogLines log;
    CHeadlessViewerContext context;
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    CVyMetafile page(vyr, 1, false);
    EXPECT_TRUE(page.fMeta) << fill;
    // The page holds some 140 such glyphs on the line (a unit each stamped, ten outlined); 2000
    // units are the layout. Drawing all 20000 would cost ten times the layout or more.
    EXPECT_GT(context.workBudget.used(), 2000 + 50) << fill;
    EXPECT_LT(context.workBudget.used(), 2000 + 3000) << fill;
    EXPECT_THAT(allLines(log), Not(HasSubstr("page cut"))) << fill;
  }
}

// Glyphs recorded far larger than they are drawn (text under a tiny scale) or larger than the
// page are outlined, not stamped: the drawing library's PDF output of such stamps fails an
// assertion or exhausts memory. Both reach the PDF.
TEST(HostileDocumentTest, HugeGlyphsReachThePdf) {
  const std::string folder =
      std::filesystem::temp_directory_path() / ("vy_hostile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const char* text : {"<g transform='scale(0.0001)'><text x='100000' y='400000' "
                           "font-size='120000'>abcdefghij</text></g>",
                           "<text x='-500' y='3000' font-size='6000'>ab</text>"}) {
    XmlDocument xml;
    ASSERT_TRUE(xml.loadXml(svgPage(text)));
    CHeadlessViewerContext context;
    CVyrNode vyr(context);
    vyr.create(xml, 0);
    CVyMetafile page(vyr, 1, false);
    ASSERT_TRUE(page.fMeta) << text;
    gfx::PdfDocument pdf(folder + "/page.pdf");
    pdf.addPage(*page.fMeta);
    EXPECT_TRUE(pdf.finish()) << text;
    EXPECT_GT(std::filesystem::file_size(folder + "/page.pdf"), 2000u) << text;
  }
  std::filesystem::remove_all(folder);
}

class LocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("vy_local_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// A device, a FIFO without a writer and a folder are refused at once; a file over the cap too.
TEST_F(LocalFileTest, OnlyRegularFilesUpToTheCap) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::ofstream(path("small.txt")) << "0123456789";
  struct Case {
    std::string file;
    int64_t cap;
    bool ok;
    const char* error;
  } cases[] = {
      {"/dev/zero", kDefaultLocalFileCap, false, "not a regular file"},
      {path("fifo"), kDefaultLocalFileCap, false, "not a regular file"},
      {folder_.string(), kDefaultLocalFileCap, false, "not a regular file"},
      {path("missing"), kDefaultLocalFileCap, false, "cannot open"},
      {path("small.txt"), 9, false, "larger than 9 bytes"},
      {path("small.txt"), 10, true, ""},
  };
  for (const Case& c : cases) {
    std::string bytes, error;
    EXPECT_EQ(readLocalFile(c.file, bytes, error, c.cap), c.ok) << c.file;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.file;
    EXPECT_EQ(bytes.empty(), !c.ok) << c.file;
  }
}

// Pictures, included files and documents go through the same reader.
TEST_F(LocalFileTest, PicturesAndDocumentsFromDevicesAndFifosAreSkipped) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  for (const std::string& file : {std::string("/dev/zero"), path("fifo")}) {
    EXPECT_EQ(gfx::Image::fromFile(file).width(), 0) << file;
    XmlDocument xml;
    EXPECT_FALSE(xml.loadFile(file)) << file;
    EXPECT_THAT(xml.parseError(), HasSubstr("not a regular file")) << file;
  }
}

}  // namespace
}  // namespace vy
