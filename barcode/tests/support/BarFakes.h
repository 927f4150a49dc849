#pragma once
// Stand-ins for the drawing layer and the clipboard: they keep what the generator draws as
// plain values, and turn it into a grayscale image for the decoders.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uBarImage.h"

namespace vy::test {

// Texts measure charWidth pixels per UTF-16 unit and textHeight high.
class RecordingSurface : public IBarSurface {
 public:
  std::vector<RBarDrawOp> ops;
  int charWidth = 8;
  int textHeight = 20;
  void fillRect(const RBarRect& rect, TColor color) override;
  void drawText(int x, int y, const std::string& text, const RBarFont& font) override;
  RBarTextSize measureText(const std::string& text, const RBarFont& font) override;
};

class FakePicture : public IBarPicture {
 public:
  TBarGraphic kind = TBarGraphic::none;
  int bitmapWidth = 0, bitmapHeight = 0;
  int frameWidth = 0, frameHeight = 0;    // recorded metafile frame
  int statedWidth = 0, statedHeight = 0;  // size stated for the metafile
  std::vector<RBarDrawOp> metafileOps;
  int recordings = 0;

  TBarGraphic graphic() const override { return kind; }
  void useBitmap() override;
  bool bitmapEmpty() const override { return bitmapWidth == 0 || bitmapHeight == 0; }
  void setBitmapSize(int width, int height) override;
  std::unique_ptr<IBarSurface> recordMetafile(int width, int height) override;
  void setMetafileSize(int width, int height) override;
};

class FakeClipboard : public IBarClipboard {
 public:
  std::optional<std::string> clipText;
  std::vector<TBarClipFormat> copied;
  void copyPicture(IBarPicture&, TBarClipFormat format) override { copied.push_back(format); }
  std::optional<std::string> text() override { return clipText; }
};

// A grayscale image (0 black, 255 white) of the filled rectangles, with a white margin.
struct RGrayImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};
RGrayImage rasterise(const std::vector<RBarDrawOp>& ops, int width, int height, int margin);

// Bars of one row of an element pattern as module text: '1' bar, '0' space; wide elements
// (digit 2 and above) as two modules, for comparing narrow/wide sequences.
std::string elementWidths(const std::string& pattern);

// Runs a program with its arguments and returns its standard output; empty on failure.
std::string runProgram(const std::vector<std::string>& argv);

}  // namespace vy::test
