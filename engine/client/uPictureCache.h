#pragma once
// The pictures of the open document, decoded once and kept by their source (the data text, the
// downloaded address, the local path), so that a picture on every page is decoded once and,
// being one image, written once into a PDF. The document reader empties it when it reads a
// document. Pictures beyond the pixel budget are not kept: they are decoded where drawn.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Image.h"

namespace vy {

class CPictureCache {
 public:
  // 16 million pixels, 64 MiB of decoded pictures: kept beside a page that holds as many
  // pictures as its work limit allows, they leave the viewer well within 300 MB.
  static constexpr int64_t kPixelBudget = 16'000'000;

  // The picture kept for `source`, or null.
  const gfx::Image* find(const std::string& source) const;
  // Keeps a valid picture while the budget allows.
  void add(const std::string& source, const gfx::Image& image);
  void clear();
  size_t size() const { return pictures_.size(); }

 private:
  std::unordered_map<std::string, gfx::Image> pictures_;
  int64_t pixels_ = 0;
};

}  // namespace vy
