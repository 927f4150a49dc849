#include "uPictureCache.h"

namespace vy {

const gfx::Image* CPictureCache::find(const std::string& source) const {
  auto it = pictures_.find(source);
  return it == pictures_.end() ? nullptr : &it->second;
}

void CPictureCache::add(const std::string& source, const gfx::Image& image) {
  if (!image.isValid() || pictures_.contains(source)) return;
  const int64_t pixels = int64_t(image.width()) * image.height();
  if (pixels_ + pixels > kPixelBudget) return;
  pictures_.emplace(source, image);
  pixels_ += pixels;
}

void CPictureCache::clear() {
  pictures_.clear();
  pixels_ = 0;
}

}  // namespace vy
