// Small documents that cost without bound when nothing counts the work: each one ends with its
// warning and a page, and the document goes on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Image.h"
#include "LocalFile.h"
#include "LogLines.h"
#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

using ::testing::HasSubstr;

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
      {"use-fanout.xml", "element"},     // ten uses per level, six levels
      {"class-fanout.xml", "class"},     // three classes per rule, sixteen levels
      {"background-fanout.xml", "svg"},  // four backgrounds per page, ten levels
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
    EXPECT_GE(context.workBudget.used(), CWorkBudget::kDefaultLimit) << c.file;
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
  context.options.pageWorkLimit = 2;  // two of the three shapes
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  for (int page = 1; page <= 2; ++page) {
    CVyMetafile meta(vyr, page, false);
    EXPECT_TRUE(meta.fMeta);
    EXPECT_EQ(context.workBudget.used(), 2) << page;
  }
  EXPECT_THAT(allLines(log), HasSubstr("page cut: work limit reached.:element"));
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
