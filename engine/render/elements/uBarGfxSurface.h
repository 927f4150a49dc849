#pragma once
// The linear barcode generator's surface on the drawing layer: filled rectangles become
// filled paths of a graphics, texts become filled outlines. Consecutive fills of one colour
// are gathered into one path and filled together, so that bars made of several modules show
// no seams at any zoom.
//
// Texts (the human-readable line and the comments) are drawn as outlines that a text layer
// supplies through a `BarTextOutliner`; `noBarTextOutline`, the default, has none: texts then
// measure 0 by 0 and draw nothing, with one log line per surface.
//
// Usage (what `CBarGfxPicture::recordMetafile` does):
//   gfx::Recording symbol({0, 0, w, h});
//   { CBarGfxSurface s(symbol, outliner); s.fillRect({0, 0, w, h}, clWhite); ... }
//   // the destructor fills what is still gathered

#include <functional>
#include <memory>
#include <string>

#include "Graphics.h"
#include "Path.h"
#include "Recording.h"
#include "uBarSurface.h"

namespace vy {

// A line of text as an outline: the path with the text cell's top-left corner at (0, 0) and
// the cell's size, in pixels of the font (`RBarFont::height` is the cell's height).
struct RBarTextOutline {
  gfx::Path path;
  double width = 0;
  double height = 0;
};
using BarTextOutliner =
    std::function<RBarTextOutline(const std::string& text, const RBarFont& font)>;

// No text layer: an empty outline of size 0 by 0.
RBarTextOutline noBarTextOutline(const std::string& text, const RBarFont& font);
// The text layer's outline of the line in the font's face, its em as high as the font's height
// in pixels; the cell is one font height high with the baseline at the face's usual ascent.
RBarTextOutline textLayerBarOutline(const std::string& text, const RBarFont& font);

class CBarGfxSurface : public IBarSurface {
 public:
  // Records into `target` with antialiasing off, so that bar edges land on whole pixels.
  CBarGfxSurface(gfx::Recording& target, BarTextOutliner outliner);
  // Draws on a graphics that another owns (a page's), under its transform and clip, with
  // antialiasing off while the surface lasts.
  CBarGfxSurface(gfx::Graphics& target, BarTextOutliner outliner);
  // Only measures texts; draws nothing (the generator's canvas when it records a metafile).
  explicit CBarGfxSurface(BarTextOutliner outliner);
  ~CBarGfxSurface() override;
  CBarGfxSurface(const CBarGfxSurface&) = delete;
  CBarGfxSurface& operator=(const CBarGfxSurface&) = delete;

  void fillRect(const RBarRect& rect, TColor color) override;
  void drawText(int x, int y, const std::string& text, const RBarFont& font) override;
  RBarTextSize measureText(const std::string& text, const RBarFont& font) override;

  // Fills what is gathered.
  void flush();

 private:
  RBarTextOutline outline(const std::string& text, const RBarFont& font);

  std::unique_ptr<gfx::Graphics> own_;
  gfx::Graphics* graphics_ = nullptr;
  gfx::Graphics::StateToken borrowedState_ = 0;
  BarTextOutliner outliner_;
  // Adds the gathered run of touching modules to the pending path.
  void addRun();

  gfx::Path pending_{gfx::FillMode::Winding};
  RBarRect run_;
  TColor pendingColor_ = clBlack;
  bool toldNoText_ = false;
};

// A colour of the window library (0x00BBGGRR) as an opaque drawing-layer colour.
gfx::Color toGfxColor(TColor color);

}  // namespace vy
