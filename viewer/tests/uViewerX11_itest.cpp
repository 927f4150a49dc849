// The vyprint program on a real X server (Xvfb): the preview window appears with page 1, a
// click on the next-page button shows page 2, and the dialogs open from their buttons. Each
// window is photographed into <build>/screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "RequiredTools.h"
#include "support/VirtualDisplay.h"
#include "support/WindowRig.h"

namespace vy {
namespace {

using test::VirtualDisplay;
using test::WindowRig;

const std::string screenshots = std::string(VY_PROGRAM_DIR) + "/../screenshots";

// A page filled with one colour.
std::string colourPage(const char* colour) {
  return std::string(
             "<page><svg width=\"210mm\" height=\"297mm\" viewBox=\"0 0 2100 2970\">"
             "<rect width=\"2100\" height=\"2970\" fill=\"") +
         colour + "\"/></svg></page>";
}

const std::string threePages =
    "<vyr paper-type=\"A4\"><event type=\"printcancel\" report=\"cancel.php\"/>" +
    colourPage("#ff0000") + colourPage("#00ff00") + colourPage("#0000ff") + "</vyr>";

// How many pixels of the picture have exactly this colour.
int pixelsOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

void save(const QImage& image, const std::string& name) {
  std::filesystem::create_directories(screenshots);
  EXPECT_TRUE(image.save(QString::fromStdString(screenshots + "/" + name + ".png")));
}

// Where the control lies in its window: the same window laid out in this process with the same
// document and language (the layout does not depend on the platform).
QPoint centreOf(const QWidget* control) {
  return control->mapTo(control->window(), control->rect().center());
}

class ViewerOnXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_REQUIRE(std::getenv("CUPS_SERVER"), "CUPS_SERVER is not set: start scripts/cupsd-test.sh");
    display = std::make_unique<VirtualDisplay>(folder.path());
  }
  // Runs vyprint on the document in `folder`, on the virtual display.
  std::unique_ptr<test::Child> viewer(const std::string& document,
                                      std::vector<std::string> arguments) {
    test::writeFile(folder.path() + "/doc.xml", document);
    arguments.insert(arguments.begin(), {std::string(VY_PROGRAM_DIR) + "/vyprint", "doc.xml", "-s",
                                         "S1", "-bu", "http://host.example/app/"});
    std::vector<std::string> env = display->environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=xcb", "HOME=" + home.path(),
                           "VY_HTTP_PORT=" + std::to_string(service.port())});
    return std::make_unique<test::Child>(arguments, env, folder.path());
  }
  void click(const std::string& window, QPoint at) {
    auto [code, out] = display->xdotool({"mousemove", "--window", window, std::to_string(at.x()),
                                         std::to_string(at.y()), "click", "1"});
    EXPECT_EQ(code, 0) << out;
  }
  // Photographs the window of this name once it is up, then closes it with Escape.
  void photographAndClose(const std::string& pattern, const std::string& name) {
    std::string window = display->waitForWindow(pattern);
    ASSERT_FALSE(window.empty()) << pattern;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
    QImage shot = display->grab(window);
    ASSERT_FALSE(shot.isNull());
    save(shot, name);
    display->xdotool({"windowfocus", "--sync", window});
    display->xdotool({"key", "Escape"});
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!display->waitForWindow(pattern, std::chrono::seconds(0)).empty() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(display->waitForWindow(pattern, std::chrono::seconds(0)).empty()) << pattern;
  }
  // Waits until the window shows this page colour over most of the preview.
  bool waitForPage(const std::string& window, QRgb colour, QImage& shot) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      shot = display->grab(window);
      if (!shot.isNull() && pixelsOf(shot, colour) > 100000) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  test::TempHome home;
  vy::testing::TempFolder folder;
  test::FakeService service;
  std::unique_ptr<VirtualDisplay> display;
};

TEST_F(ViewerOnXTest, ThePreviewShowsItsPagesAndOpensItsDialogs) {
  // The same window in this process gives the places of its controls.
  WindowRig layout({}, threePages, {"-ln", "en"});
  ASSERT_TRUE(WindowRig::runUntil([&] { return layout.main->isVisible(); }));
  const QPoint next = centreOf(layout.main->SpeedButtonLeftPage);
  const QPoint range = centreOf(layout.main->CategoryPanelPrintRange->header());
  const QPoint properties = centreOf(layout.main->ButtonPrinterProperty);
  const QPoint cancel = centreOf(layout.main->Button2);
  // The print range folded first, so that the options fit the window without scrolling in any
  // UI font (Noto Sans, where installed, is taller than DejaVu Sans).
  layout.main->CategoryPanelPrintRange->setCollapsed(true);
  WindowRig::runUntil([] { return false; }, 50);
  const QPoint options = centreOf(layout.main->CategoryPanelOptions->header());
  layout.main->CategoryPanelOptions->setCollapsed(false);
  WindowRig::runUntil([] { return false; }, 50);  // laid out again
  const QPoint version = centreOf(layout.main->ButtonVersion);
  const QPoint position = centreOf(layout.main->ButtonSettingPrintPosition);

  auto program = viewer(threePages, {"-ln", "en", "-v", "4.0202", "-pn", "vy-many"});
  const std::string window = display->waitForWindow("^Tevrin 4.0202 \\(build.68901\\)$");
  ASSERT_FALSE(window.empty());
  auto [nameCode, name] = display->xdotool({"getwindowname", window});
  EXPECT_EQ(name, "Tevrin 4.0202 (build.68901)\n");

  QImage shot;
  ASSERT_TRUE(waitForPage(window, qRgb(255, 0, 0), shot)) << "page 1 is not shown";
  EXPECT_EQ(shot.size(), QSize(780, 490));
  save(shot, "main-window-page-1");

  click(window, next);
  ASSERT_TRUE(waitForPage(window, qRgb(0, 255, 0), shot))
      << "the next-page button did not show page 2";
  EXPECT_LT(pixelsOf(shot, qRgb(255, 0, 0)), 100);
  save(shot, "main-window-page-2");

  click(window, properties);
  photographAndClose("^vy-many - Properties$", "printer-properties");
  click(window, range);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  click(window, options);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  click(window, version);
  photographAndClose("^Version info$", "version-dialog");
  click(window, position);
  photographAndClose("^Adjusting position$", "print-position-dialog");

  click(window, cancel);
  EXPECT_EQ(program->wait(), 0);
  auto calls = service.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().url, "http://host.example/app/cancel.php?vyver=4.0202");
}

TEST_F(ViewerOnXTest, JapaneseMainWindowAndPrintDialog) {
  {
    auto program = viewer(threePages, {});
    const std::string window = display->waitForWindow("^Tevrin  \\(build.68901\\)$");
    ASSERT_FALSE(window.empty());
    QImage shot;
    ASSERT_TRUE(waitForPage(window, qRgb(255, 0, 0), shot));
    save(shot, "main-window-ja");
    program->terminate();
    program->wait();
  }
  // A document that prints by itself through its dialog: only the dialog shows. It has no
  // caption; it is the one window of its size.
  auto program = viewer("<vyr auto-print=\"true\" paper-type=\"A4\"><dialog visible=\"true\"/>" +
                            colourPage("#ff0000") + "</vyr>",
                        {"-pn", "vy-a4"});
  std::string dialog;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dialog.empty() && std::chrono::steady_clock::now() < end) {
    auto [code, out] = display->xdotool({"search", "--onlyvisible", "--class", "vyprint"});
    std::istringstream windows(out);
    for (std::string w; std::getline(windows, w);) {
      auto [c, geometry] = display->xdotool({"getwindowgeometry", w});
      if (geometry.find("494x271") != std::string::npos) dialog = w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(dialog.empty()) << "the print dialog did not show";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  save(display->grab(dialog), "print-dialog-ja");
  EXPECT_TRUE(display->waitForWindow("^Tevrin", std::chrono::seconds(0)).empty());
  display->xdotool({"windowfocus", "--sync", dialog});
  display->xdotool({"key", "Escape"});
  EXPECT_EQ(program->wait(), 0);
}

}  // namespace
}  // namespace vy
