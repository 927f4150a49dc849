#pragma once
// What the linear barcode generator draws on and copies to. The drawing layer implements the
// surface and the picture (a canvas for the bitmap path, a bounded recording with
// antialiasing off for the metafile path, so bar edges land on whole pixels); the viewer
// implements the clipboard. Nothing here depends on a graphics or window library.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "uBarPattern.h"

namespace vy {

// A colour as the window library writes it: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

struct RBarFont {
  std::string name = "Sans";  // the platform's default face
  int height = 12;            // pixels
  bool bold = false;
  bool italic = false;
  TColor color = clBlack;
  bool operator==(const RBarFont&) const = default;
};

struct RBarTextSize {
  int width = 0;
  int height = 0;
};

class IBarSurface {
 public:
  virtual ~IBarSurface() = default;
  // Fills the pixels left <= x < right, top <= y < bottom.
  virtual void fillRect(const RBarRect& rect, TColor color) = 0;
  // Draws `text` (UTF-8) with its cell's top-left corner at (x, y), without a background box.
  virtual void drawText(int x, int y, const std::string& text, const RBarFont& font) = 0;
  virtual RBarTextSize measureText(const std::string& text, const RBarFont& font) = 0;
};

enum class TBarGraphic { none, bitmap, metafile };

// The caller's picture: it holds a bitmap or a metafile.
class IBarPicture {
 public:
  virtual ~IBarPicture() = default;
  virtual TBarGraphic graphic() const = 0;
  // Afterwards the picture holds a bitmap: a graphic of another kind is replaced by an empty one.
  virtual void useBitmap() = 0;
  virtual bool bitmapEmpty() const = 0;
  virtual void setBitmapSize(int width, int height) = 0;
  // Replaces the content by a new metafile whose frame is width x height pixels; the surface
  // records into it until it is destroyed, which completes the metafile.
  virtual std::unique_ptr<IBarSurface> recordMetafile(int width, int height) = 0;
  // The size the picture states for its metafile (the recorded frame does not change).
  virtual void setMetafileSize(int width, int height) = 0;
};

enum class TBarClipFormat {
  picture,  // whatever the picture holds
  bitmap,
  enhancedMetafile,
  windowsMetafile,  // the metafile converted, with its size in hundredths of a millimetre
};

class IBarClipboard {
 public:
  virtual ~IBarClipboard() = default;
  virtual void copyPicture(IBarPicture& picture, TBarClipFormat format) = 0;
  // The clipboard's text, or nothing when it holds none.
  virtual std::optional<std::string> text() = 0;
};

}  // namespace vy
