// vyprint writing a PDF of a document whose pictures cannot be drawn whole. One claims far more
// pixels than it is drawn at: a few hundred bytes that would make the viewer allocate hundreds of
// megabytes were it decoded whole. It is decoded at the size it is drawn at, and the run stays
// small. Others are in a format that is not read: each is named on the standard error stream.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RequiredTools.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "support/ViewerTesting.h"
#include "uBase64Util.h"
#include "uWorkBudget.h"

namespace vy {
namespace {

void bigEndian(std::string& out, uint32_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(char(v >> shift));
}

// 336 bytes of JPEG whose frame header declares 8000 x 8000 grey pixels.
std::string lyingJpeg() {
  std::string j = "\xFF\xD8";
  auto segment = [&](uint8_t marker, const std::string& body) {
    j += '\xFF';
    j += char(marker);
    bigEndian(j, uint32_t(body.size() + 2), 2);
    j += body;
  };
  segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
  std::string frame(1, '\x08');
  bigEndian(frame, 8000, 2);
  bigEndian(frame, 8000, 2);
  frame += std::string("\x01\x01\x11\x00", 4);
  segment(0xC0, frame);
  for (char kind : {'\x00', '\x10'})
    segment(0xC4, std::string(1, kind) + '\1' + std::string(16, '\0'));
  segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
  j.resize(336, '\0');
  return j;
}

TEST(PictureBoundsTest, APictureLargerThanItIsDrawnIsDecodedReduced) {
  const char* server = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(server, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  const std::string jpeg = lyingJpeg();
  ASSERT_EQ(jpeg.size(), 336u);
  const std::string document =
      "<vyr paper-type=\"A4\"><page><svg><image x=\"0\" y=\"0\" width=\"100\" height=\"100\" "
      "xlink:href=\"data:;base64," +
      CBase64Util::encode(jpeg) + "\"/></svg></page></vyr>";
  ASSERT_LT(document.size(), 800u);
  test::writeFile(dir + "/doc.xml", document);
  test::Child viewer({std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml", "-pdf", "out.pdf"},
                     {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=" + home.path(),
                      std::string("CUPS_SERVER=") + server},
                     dir, false, -1, true);
  const std::string errors = viewer.output();
  EXPECT_EQ(viewer.wait(std::chrono::seconds(60)), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "1");
  // 64 million pixels are at least 192 MiB; an eighth of them each way, drawn over 10 mm, and
  // the viewer itself need far less than 150.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "KiB at the peak";
}

// A picture in a format that is not read (here SVG, from a file and from the document) draws
// nothing, as a missing one does; the PDF is written, and the reason is named once for each
// picture, however often it is drawn.
TEST(PictureBoundsTest, APictureInAnotherFormatIsNamedOnce) {
  const char* server = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(server, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
      "height=\"10\"/></svg>";
  test::writeFile(dir + "/logo.svg", svg);
  std::string images;
  for (const std::string& href :
       {std::string("logo.svg"), "data:;base64," + CBase64Util::encode(svg)})
    for (int k = 0; k < 2; ++k)
      images += "<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" xlink:href=\"" + href + "\"/>";
  // A name from the document stays on its line.
  images += "<image x=\"0\" y=\"0\" width=\"9\" height=\"9\" xlink:href=\"no&#10;such.png\"/>";
  test::writeFile(dir + "/doc.xml",
                  "<vyr paper-type=\"A4\"><page><svg>" + images + "</svg></page></vyr>");
  test::Child viewer({std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml", "-pdf", "out.pdf"},
                     {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=" + home.path(),
                      std::string("CUPS_SERVER=") + server},
                     dir, false, -1, true);
  const std::string errors = viewer.output();
  EXPECT_EQ(viewer.wait(std::chrono::seconds(60)), 0) << errors;
  const std::string reason =
      " not drawn: refused: not a PNG, JPEG, GIF, BMP, TIFF or ICO picture\n";
  EXPECT_EQ(errors, "vyprint: picture logo.svg" + reason +
                        "vyprint: picture given in the document" + reason +
                        "vyprint: picture no\\nsuch.png not drawn: cannot open: No such file or "
                        "directory\n");
  EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "1");
}

}  // namespace
}  // namespace vy
