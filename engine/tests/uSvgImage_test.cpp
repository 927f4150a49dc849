// The image element of the drawing node: its sources (service downloads, "data:;base64,"
// texts, local paths), its size rules and the deletion rule for downloaded files.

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
#include "ServiceUrls.h"
#include "XmlDocument.h"
#include "support/RecordingGraphics.h"
#include "uBase64Util.h"
#include "uBrowser3.h"
#include "uCommandParams.h"
#include "uGfxUtil.h"
#include "uSvgChildNode.h"
#include "uViewerContext.h"
#include "uVyrNode.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::GfxCall;
using test::LogLines;
using test::RecordingGraphics;
using ::testing::HasSubstr;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 200 x 100 pixel PNG: left half red, right half blue.
const std::string& pictureBytes() {
  static const std::string bytes = [] {
    gfx::Recording r({0, 0, 200, 100});
    {
      gfx::Graphics g(r);
      gfx::Path left, right;
      left.addRectangle({0, 0, 100, 100});
      right.addRectangle({100, 0, 100, 100});
      g.fillPath(gfx::SolidBrush(gfx::Color{kRed}), left);
      g.fillPath(gfx::SolidBrush(gfx::Color{kBlue}), right);
    }
    const std::string path =
        fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_image_test_picture.png");
    EXPECT_TRUE(gfx::writePng(r, path, 254));
    std::string data = readBytes(path);
    fs::remove(path);
    return data;
  }();
  return bytes;
}

std::string dataUrl() { return "data:;base64," + CBase64Util::encode(pictureBytes()); }

// A file as the service writes one for a download: "zz" and digits in the temporary folder.
std::string serviceFile(const std::string& bytes) {
  std::random_device random;
  const std::string path = tempFolder() + "zz" + std::to_string(random() % 1000000000u);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { direct(); }
  void TearDown() override { commandParams::setParams(std::vector<std::string>{}); }
  // The viewer started on a local file, without the service.
  void direct() {
    commandParams::setParams(std::vector<std::string>{"doc.xml"});
    context.options = ViewerOptions::fromCommandLine();
  }
  void throughService(const std::string& version = "4.0202") {
    commandParams::setParams(
        {"doc.xml", "-s", "S1", "-bu", "https://host.example/app/page.html", "-v", version});
    context.options = ViewerOptions::fromCommandLine();
  }

  // Draws the elements into a 600 x 300 recording (one unit = one pixel at 254 dpi).
  std::vector<GfxCall> draw(const std::string& body) {
    XmlDocument doc;
    EXPECT_TRUE(doc.loadXml("<svg xmlns:xlink='http://www.w3.org/1999/xlink'>" + body + "</svg>"));
    CSvgChildNode node(0, &context);
    node.attr().css.dpi = 254;
    recording = std::make_unique<gfx::Recording>(gfx::Rect{0, 0, 600, 300});
    RecordingGraphics g(*recording);
    node.readNodes(doc.documentElement(), g);
    return g.only(GfxCall::DrawImage);
  }
  uint32_t pixel(int x, int y) const { return gfx::rasterize(*recording, 254).pixel(x, y).argb; }

  test::LoopbackHttpServer server;
  CHeadlessViewerContext context{server.baseUrl() + "/inapi/vyr/1"};
  std::unique_ptr<gfx::Recording> recording;
};

TEST_F(ImageTest, SizeFollowsWidthAndHeightKeepingTheAspectWhenOneIsMissing) {
  struct Case {
    const char* size;
    gfx::Rect dest;
  } cases[] = {
      {"", {10, 20, 200, 100}},  // one pixel per tenth of a millimetre
      {"width='500'", {10, 20, 500, 250}},
      {"height='50'", {10, 20, 100, 50}},
      {"width='300' height='40'", {10, 20, 300, 40}},
      {"width='33.333'", {10, 20, 33.33, 16.67}},  // rounded to two decimals
  };
  for (const Case& c : cases) {
    std::vector<GfxCall> images =
        draw("<image x='10' y='20' " + std::string(c.size) + " xlink:href='" + dataUrl() + "'/>");
    ASSERT_EQ(images.size(), 1u) << c.size;
    EXPECT_EQ(images[0].dest, c.dest) << c.size;
    EXPECT_EQ(images[0].source, (gfx::Rect{0, 0, 200, 100}));
    EXPECT_FALSE(images[0].hasColorMatrix);
  }
}

TEST_F(ImageTest, PictureLandsInItsBoxUnderTheElementTransform) {
  draw("<image transform='translate(100,50)' width='400' xlink:href='" + dataUrl() + "'/>");
  EXPECT_EQ(pixel(150, 100), kRed);
  EXPECT_EQ(pixel(450, 200), kBlue);
  EXPECT_EQ(pixel(50, 100), kWhite);
  EXPECT_EQ(pixel(550, 100), kWhite);
  EXPECT_EQ(pixel(300, 270), kWhite);
}

TEST_F(ImageTest, APictureUsedAgainInTheBlockIsDrawnEachTime) {
  const std::string image = "<image xlink:href='" + dataUrl() + "' ";
  std::vector<GfxCall> images = draw(image + "/>" + image + "x='300' width='100'/>");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].dest, (gfx::Rect{300, 0, 100, 50}));
  EXPECT_EQ(pixel(320, 20), kRed);
  EXPECT_EQ(pixel(380, 20), kBlue);
}

// A picture on every page is fetched and decoded once per document and written once into a
// PDF; reading another document forgets it.
TEST_F(ImageTest, APictureIsFetchedAndDecodedOncePerDocument) {
  throughService();
  const std::string file = serviceFile(pictureBytes());
  server.reply(200, file);
  std::vector<gfx::Recording> pages;
  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(draw("<image xlink:href='https://host.example/a.png'/>").size(), 1u) << page;
    EXPECT_EQ(pixel(50, 50), kRed) << page;
    pages.push_back(std::move(*recording));
  }
  EXPECT_EQ(server.targets().size(), 1u);
  EXPECT_EQ(context.pictures.size(), 1u);

  const std::string pdf =
      fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_image.pdf");
  std::vector<const gfx::Recording*> all;
  for (const gfx::Recording& p : pages) all.push_back(&p);
  ASSERT_TRUE(gfx::writePdf(all, pdf));
  const std::string bytes = readBytes(pdf);
  fs::remove(pdf);
  size_t images = 0;
  for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos;
       at = bytes.find("/Subtype /Image", at + 1))
    ++images;
  EXPECT_EQ(images, 1u);

  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml("<svg/>"));
  CVyrNode vyr(context);
  vyr.create(doc, 0);
  EXPECT_EQ(context.pictures.size(), 0u);
}

TEST_F(ImageTest, LocalPathWithoutTheService) {
  const std::string path =
      fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_image_test_local.png");
  std::ofstream(path, std::ios::binary) << pictureBytes();
  EXPECT_EQ(draw("<image xlink:href='" + path + "'/>").size(), 1u);
  EXPECT_TRUE(fs::exists(path));  // a local file is never deleted
  fs::remove(path);
}

TEST_F(ImageTest, FailuresAreLoggedAndDrawNothing) {
  const std::string notPicture =
      fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_image_test_text.png");
  std::ofstream(notPicture) << "no picture";
  const std::string typed = "data:image/png;base64," + CBase64Util::encode(pictureBytes());
  struct Case {
    bool service;
    std::string href;
    const char* error;
  } cases[] = {
      {false, "", "cannot get image file.() "},
      {false, notPicture, "cannot write image.3"},
      {false, "data:;base64,", "cannot write image.3"},
      // Only an empty media type is read; a typed one is still the document's own text, never
      // a file's name or an address.
      {false, typed, "cannot get image file.(data) "},
      {true, typed, "cannot get image file.(data) "},
      {true, "https://host.example/a.png", "cannot get image file.(absolute) "},
  };
  for (const Case& c : cases) {
    if (c.service) throughService();
    else direct();
    server.reply(500, "");
    LogLines log;
    EXPECT_TRUE(draw("<image xlink:href='" + c.href + "'/>").empty()) << c.href;
    std::string lines;
    for (const std::string& l : log.lines()) lines += l + "\n";
    EXPECT_THAT(lines, HasSubstr(c.error)) << c.href;
  }
  fs::remove(notPicture);
}

TEST_F(ImageTest, OnlyTheServicesOwnDownloadsAreDeleted) {
  throughService();
  // An absolute download into a file of the service's: drawn, then gone.
  std::string absolute = serviceFile(pictureBytes());
  server.reply(200, absolute);
  EXPECT_EQ(draw("<image xlink:href='https://host.example/a.png'/>").size(), 1u);
  EXPECT_FALSE(fs::exists(absolute));

  // A relative download through the service stays (the service keeps it as its cache).
  std::string relative = serviceFile(pictureBytes());
  server.reply(200, relative);
  EXPECT_EQ(draw("<image xlink:href='img/a.png'/>").size(), 1u);
  EXPECT_TRUE(fs::exists(relative));
  fs::remove(relative);

  // A reply naming any other file: drawn, never deleted.
  const std::string other =
      fs::temp_directory_path() / (std::to_string(::getpid()) + "_vy_image_test_other.png");
  std::ofstream(other, std::ios::binary) << pictureBytes();
  server.reply(200, other);
  EXPECT_EQ(draw("<image xlink:href='http://host.example/b.png'/>").size(), 1u);
  EXPECT_TRUE(fs::exists(other));
  fs::remove(other);

  struct Case {
    std::string path;
    bool service;
  } names[] = {
      {tempFolder() + "zz123", true},
      {tempFolder() + "zz", false},
      {tempFolder() + "zz12a", false},
      {tempFolder() + "zz1.png", false},
      {tempFolder() + "sub/zz1", false},
      {"/home/u/zz1", false},
      {"zz1", false},
  };
  for (const Case& c : names) EXPECT_EQ(CBrowser::isServiceTempFile(c.path), c.service) << c.path;
}

TEST_F(ImageTest, OlderVersionsResolveAndEncodeRelativePathsThemselves) {
  server.reply(500, "");
  throughService("4.0202");
  draw("<image xlink:href='img/a b.png'/>");
  throughService("2.5");
  draw("<image xlink:href='img/a b.png'/>");
  std::vector<std::string> targets = server.targets();
  ASSERT_EQ(targets.size(), 2u);
  // As written: the client resolves it against the page; older versions encode it first.
  EXPECT_EQ(test::requestedUrl(targets[0]), "https://host.example/app/img/a b.png");
  EXPECT_THAT(test::requestedUrl(targets[1]), HasSubstr("a%20b.png"));
}

}  // namespace
}  // namespace vy
