// vyprint writing a PDF of a document whose text areas leave lines out: each such area is named
// on the standard error stream with its page and the first words it left out, once however many
// sheets print the page; the PDF is written and the exit status is 0.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "RequiredTools.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "support/ViewerTesting.h"

namespace vy {
namespace {

TEST(TextAreaLossesTest, EachAreaThatLeavesLinesOutIsNamedWithItsPage) {
  const char* server = std::getenv("VY_CUPS_EMPTY_SERVER");
  VY_REQUIRE(server, "VY_CUPS_EMPTY_SERVER is not set: start scripts/cupsd-test.sh");
  test::TempHome home;
  vy::testing::TempFolder folder;
  const std::string dir = folder.path();
  // A label 60 wide: twelve characters a line, two lines. The address wraps once on page 2, so
  // the addressee's line is one too many; on page 1 it fits.
  auto label = [](const std::string& address) {
    return "<textArea x=\"10\" y=\"10\" width=\"60\" height=\"10\" font-size=\"5\">" + address +
           "<tbreak/>株式会社髙橋商店御中様</textArea>";
  };
  const std::string block =
      "<svg x=\"0\" y=\"0\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">";
  test::writeFile(dir + "/doc.xml",
                  "<vyr paper-type=\"A4\"><page>" + block + label("東京都千代田区千代田一") +
                      "</svg></page><page copy=\"2\">" + block +
                      label("東京都千代田区千代田一丁目一番一号十階") +
                      "<textArea x=\"100\" y=\"10\" width=\"10\" height=\"50\" font-size=\"5\" "
                      "writing-mode=\"tb\">山田太郎様</textArea></svg></page></vyr>");
  test::Child viewer({std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml", "-pdf", "out.pdf"},
                     {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "HOME=" + home.path(),
                      std::string("CUPS_SERVER=") + server},
                     dir, false, -1, true);
  const std::string errors = viewer.output();
  EXPECT_EQ(viewer.wait(std::chrono::seconds(60)), 0) << errors;
  EXPECT_EQ(errors,
            "vyprint: page 2: a text area left out the lines that do not fit it, from "
            "\"株式会社髙橋商店御中様\".\n");
  EXPECT_EQ(vy::testing::pdfInfo(dir + "/out.pdf", "Pages"), "3");
}

}  // namespace
}  // namespace vy
