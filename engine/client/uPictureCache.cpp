/*
 * Keeps decoded pictures by source under a byte budget; bytes_ is the sum of what the kept
 * pictures hold, so every change to the map must adjust it too.
 */
#include "uPictureCache.h"

namespace vy {

const gfx::Image* CPictureCache::find(const std::string& source) const {
  auto it = pictures_.find(source);
  return it == pictures_.end() ? nullptr : &it->second;
}

void CPictureCache::add(const std::string& source, const gfx::Image& image) {
  if (!image.isValid()) return;
  auto it = pictures_.find(source);
  const int64_t held = it == pictures_.end() ? 0 : it->second.heldBytes();
  // Pixel counts are compared in 64 bits, where int products could overflow; an equal count keeps
  // the old picture.
  if (it != pictures_.end() &&
      int64_t(image.width()) * image.height() <= int64_t(it->second.width()) * it->second.height())
    return;
  // A replacement is charged only for the difference, and when that is too much the smaller
  // picture stays.
  if (bytes_ - held + image.heldBytes() > kByteBudget) return;
  bytes_ += image.heldBytes() - held;
  pictures_.insert_or_assign(source, image);
}

void CPictureCache::clear() {
  pictures_.clear();
  bytes_ = 0;
}

}  // namespace vy
