/*
 * Holds one kind of picture at a time, a bare bitmap size or a recorded metafile. Changing kind
 * clears what the other had stored, while an invalid recording leaves the earlier picture
 * untouched.
 */
#include "uBarGfxPicture.h"

namespace vy {

CBarGfxPicture::CBarGfxPicture(BarTextOutliner outliner) : outliner_(std::move(outliner)) {}

void CBarGfxPicture::useBitmap() {
  if (graphic_ == TBarGraphic::bitmap) return;
  graphic_ = TBarGraphic::bitmap;
  bitmapWidth_ = bitmapHeight_ = 0;
  recording_.reset();
  statedWidth_ = statedHeight_ = 0;
}

void CBarGfxPicture::setBitmapSize(int width, int height) {
  useBitmap();
  bitmapWidth_ = width;
  bitmapHeight_ = height;
}

std::unique_ptr<IBarSurface> CBarGfxPicture::recordMetafile(int width, int height) {
  auto recording = std::make_unique<gfx::Recording>(
      gfx::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
  if (!recording->isValid()) return nullptr;
  graphic_ = TBarGraphic::metafile;
  bitmapWidth_ = bitmapHeight_ = 0;
  recording_ = std::move(recording);
  statedWidth_ = width;
  statedHeight_ = height;
  // The surface draws into recording_ up to its destructor, so it must be gone before the picture
  // is destroyed or switched.
  return std::make_unique<CBarGfxSurface>(*recording_, outliner_);
}

void CBarGfxPicture::setMetafileSize(int width, int height) {
  if (graphic_ != TBarGraphic::metafile) return;
  statedWidth_ = width;
  statedHeight_ = height;
}

}  // namespace vy
