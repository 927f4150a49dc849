#pragma once
// The pictures of the open document, decoded once and kept by their source (the data text, the
// downloaded address, the local path), so that a picture on every page is decoded once and,
// being one image, written once into a PDF. The document reader empties it when it reads a
// document. Pictures beyond the budget are not kept: they are decoded where drawn. A picture is
// decoded at the size it is drawn at, for the resolution the cache names (`resolution`); one
// reduced below what a later drawing needs is decoded again and kept in its place.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Image.h"
#include "WorkMeter.h"

namespace vy {

class CPictureCache {
 public:
  // 64 MiB of decoded pictures and the JPEG bytes they keep for a PDF: kept beside a page that
  // holds as many pictures as its work limit allows, they leave the viewer well within 300 MB.
  static constexpr int64_t kByteBudget = 64 << 20;

  // The picture kept for `source`, or null.
  const gfx::Image* find(const std::string& source) const;
  // Keeps a valid picture while the budget allows, in place of a smaller one of the source.
  void add(const std::string& source, const gfx::Image& image);
  void clear();
  size_t size() const { return pictures_.size(); }

  // The dots per inch pictures are decoded for: the page's raster resolution (what print and
  // PDF need, and more than a preview shows), or a raster's own.
  double resolution() const { return resolution_; }
  void setResolution(double dpi) { resolution_ = dpi > 0 ? dpi : gfx::kRasterDpi; }

 private:
  std::unordered_map<std::string, gfx::Image> pictures_;
  int64_t bytes_ = 0;
  double resolution_ = gfx::kRasterDpi;
};

}  // namespace vy
