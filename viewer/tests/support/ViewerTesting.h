#pragma once
// Helpers for the viewer's tests: a page source that paints each page in a colour of its own, a
// main window that records what the book asks of it, and the colours of a PDF's pages.

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics.h"
#include "JobRecords.h"
#include "uBooks.h"
#include "uCommandParams.h"

namespace vy::test {

// The one application object of a test process (offscreen).
inline QApplication& qtApplication() {
  static int argc = 1;
  static char name[] = "viewer-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

enum PageColour : uint32_t {
  Red = 0xFFFF0000,
  Green = 0xFF00FF00,
  Blue = 0xFF0000FF,
  Black = 0xFF000000
};

// Page p is painted all over in colours[p - 1], at the book's paper size.
class ColourPages : public CPageSource {
 public:
  explicit ColourPages(CBook& book, std::vector<uint32_t> colours = {Red, Green, Blue})
      : book_(book), colours_(std::move(colours)) {}
  gfx::Recording renderPage(int pageNumber) override {
    rendered.push_back(pageNumber);
    if (!costs.empty()) {
      // Charged as the page renderer charges: up to the budget's limit, past it the page is cut.
      const int64_t cost = costs.at(static_cast<size_t>(pageNumber - 1));
      const int64_t allowed = std::min(cost, book_.workBudget.remaining());
      book_.workBudget.spend("page", allowed);
      if (allowed < cost) book_.workBudget.cut("page");
    }
    RPaperSize size = book_.paperType().getDefaultPaperSize();
    gfx::Recording page({0, 0, double(size.width), double(size.height)});
    gfx::Graphics g(page);
    g.clear(gfx::Color{colours_.at(static_cast<size_t>(pageNumber - 1))});
    if (!replays.empty()) {
      // A fill of 8 (n - 1) segments: a recording that holds n units.
      const int64_t units = replays.at(static_cast<size_t>(pageNumber - 1));
      std::vector<gfx::Point> points;
      for (int64_t i = 0; i <= 8 * (units - 1); ++i) points.push_back({double(i % 2), double(i)});
      gfx::Path outline;
      if (points.size() >= 2) outline.addLines(points);
      g.fillPath(gfx::SolidBrush(gfx::Color{0xff000000}), outline);
    }
    return page;
  }
  std::vector<int> rendered;
  // The work that rendering each page costs the book's page budget; none when empty.
  std::vector<int64_t> costs;
  // The work each page's recording holds, what a further sheet of it costs; none when empty.
  std::vector<int64_t> replays;

 private:
  CBook& book_;
  std::vector<uint32_t> colours_;
};

class RecordingWindow : public CBookWindow {
 public:
  void hideWindow() override { ++hidden; }
  void showPreview() override { ++previews; }
  void openPrintDialog() override { ++dialogs; }
  void terminate() override { ++terminated; }
  void showMessage(const std::string& text) override {
    if (onMessage) onMessage();
    messages.push_back(text);
  }
  void processEvents() override { QCoreApplication::processEvents(); }
  void reportNothingPrinted(const std::string& reason) override { notPrinted.push_back(reason); }
  int hidden = 0, previews = 0, dialogs = 0, terminated = 0;
  std::vector<std::string> messages, notPrinted;
  // Called as a message is shown, before the box would wait.
  std::function<void()> onMessage;
};

inline std::string writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The pixels of one page raster of pdftoppm (P6).
struct PageRaster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  uint32_t pixel(int x, int y) const {
    size_t at = (size_t(y) * width + x) * 3;
    return 0xFF000000u | (uint32_t(rgb[at]) << 16) | (uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
  }
};

// Every page of the PDF rastered at `dpi`.
inline std::vector<PageRaster> rasterPdf(const std::string& pdf, int dpi) {
  vy::testing::TempFolder folder;
  vy::testing::runTool({"pdftoppm", "-r", std::to_string(dpi), pdf, folder.path() + "/p"});
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<PageRaster> pages;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    PageRaster r;
    in >> magic >> r.width >> r.height >> maxValue;
    in.get();
    r.rgb.resize(size_t(r.width) * r.height * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    pages.push_back(std::move(r));
  }
  return pages;
}

// The colour at the centre of each page of the PDF.
inline std::vector<uint32_t> pageColours(const std::string& pdf) {
  std::vector<uint32_t> colours;
  for (const PageRaster& r : rasterPdf(pdf, 10))
    colours.push_back(r.pixel(r.width / 2, r.height / 2));
  return colours;
}

}  // namespace vy::test
