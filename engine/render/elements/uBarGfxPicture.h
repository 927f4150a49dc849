#pragma once
// The linear barcode generator's picture on the drawing layer: its metafile is a recording
// whose frame is the symbol's W x H pixels; the size it states for the metafile (W + 1 by
// H + 1 after a drawing) is kept beside it and does not change the frame. The bitmap is only
// a size: documents never draw the generator's bitmap.

#include <memory>

#include "Recording.h"
#include "uBarGfxSurface.h"
#include "uBarSurface.h"

namespace vy {

class CBarGfxPicture : public IBarPicture {
 public:
  // Texts drawn into the metafile go through `outliner`.
  explicit CBarGfxPicture(BarTextOutliner outliner = noBarTextOutline);

  TBarGraphic graphic() const override { return graphic_; }
  void useBitmap() override;
  bool bitmapEmpty() const override { return bitmapWidth_ <= 0 || bitmapHeight_ <= 0; }
  void setBitmapSize(int width, int height) override;
  std::unique_ptr<IBarSurface> recordMetafile(int width, int height) override;
  void setMetafileSize(int width, int height) override;

  // The metafile; null unless the picture holds one.
  const gfx::Recording* recording() const {
    return graphic_ == TBarGraphic::metafile ? recording_.get() : nullptr;
  }
  int statedWidth() const { return statedWidth_; }
  int statedHeight() const { return statedHeight_; }

 private:
  BarTextOutliner outliner_;
  TBarGraphic graphic_ = TBarGraphic::none;
  int bitmapWidth_ = 0, bitmapHeight_ = 0;
  std::unique_ptr<gfx::Recording> recording_;
  int statedWidth_ = 0, statedHeight_ = 0;
};

}  // namespace vy
