#include "Image.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CairoBackend.h"
#include "GfxLog.h"
#include "LocalFile.h"
#include "SystemLibrary.h"

namespace vy::gfx {

ColorMatrix ColorMatrix::opacity(double opacity) {
  ColorMatrix cm;
  cm.m[3][3] = float(opacity);
  return cm;
}

namespace {

// gdk-pixbuf, loaded with the first picture to decode: a document without pictures never maps
// it nor the libraries it brings (start-up time is mostly the loader's).
struct Pixbuf {
  decltype(&gdk_pixbuf_loader_new) loader_new = nullptr;
  decltype(&gdk_pixbuf_loader_set_size) loader_set_size = nullptr;
  decltype(&gdk_pixbuf_loader_write) loader_write = nullptr;
  decltype(&gdk_pixbuf_loader_close) loader_close = nullptr;
  decltype(&gdk_pixbuf_loader_get_pixbuf) loader_get_pixbuf = nullptr;
  decltype(&gdk_pixbuf_get_width) get_width = nullptr;
  decltype(&gdk_pixbuf_get_height) get_height = nullptr;
  decltype(&gdk_pixbuf_get_n_channels) get_n_channels = nullptr;
  decltype(&gdk_pixbuf_get_has_alpha) get_has_alpha = nullptr;
  decltype(&gdk_pixbuf_get_bits_per_sample) get_bits_per_sample = nullptr;
  decltype(&gdk_pixbuf_get_rowstride) get_rowstride = nullptr;
  decltype(&gdk_pixbuf_read_pixels) read_pixels = nullptr;
  decltype(&g_signal_connect_data) signal_connect_data = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  bool loaded = false;
};

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// The library's functions; `loaded` is false (logged once) when it cannot be loaded.
const Pixbuf& pixbuf() {
  static const Pixbuf loaded = [] {
    Pixbuf p;
    // Never unloaded: its image loaders stay registered for the process.
    // By its full path: a bare name could reach a library planted in the current folder.
    std::string error;
    void* library = openSystemLibrary("libgdk_pixbuf-2.0.so.0", error);
    p.loaded = library && bind(library, "gdk_pixbuf_loader_new", p.loader_new) &&
               bind(library, "gdk_pixbuf_loader_set_size", p.loader_set_size) &&
               bind(library, "gdk_pixbuf_loader_write", p.loader_write) &&
               bind(library, "gdk_pixbuf_loader_close", p.loader_close) &&
               bind(library, "gdk_pixbuf_loader_get_pixbuf", p.loader_get_pixbuf) &&
               bind(library, "gdk_pixbuf_get_width", p.get_width) &&
               bind(library, "gdk_pixbuf_get_height", p.get_height) &&
               bind(library, "gdk_pixbuf_get_n_channels", p.get_n_channels) &&
               bind(library, "gdk_pixbuf_get_has_alpha", p.get_has_alpha) &&
               bind(library, "gdk_pixbuf_get_bits_per_sample", p.get_bits_per_sample) &&
               bind(library, "gdk_pixbuf_get_rowstride", p.get_rowstride) &&
               bind(library, "gdk_pixbuf_read_pixels", p.read_pixels) &&
               bind(library, "g_signal_connect_data", p.signal_connect_data) &&
               bind(library, "g_error_free", p.error_free) &&
               bind(library, "g_object_unref", p.object_unref);
    if (!p.loaded) logWarn("Image", "cannot load gdk-pixbuf", error);
    return p;
  }();
  return loaded;
}

// Every image surface carries an id of its own: cairo's PDF output writes a picture once
// however often, and on however many pages, it is drawn (a recording keeps a snapshot of the
// surface, which keeps the id).
void setUniqueId(cairo_surface_t* s) {
  static std::atomic<uint64_t> next{1};
  const std::string id = "vy-image-" + std::to_string(next++);
  auto* data = static_cast<unsigned char*>(std::malloc(id.size()));
  if (!data) return;
  std::memcpy(data, id.data(), id.size());
  if (cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_UNIQUE_ID, data, id.size(), std::free, data) !=
      CAIRO_STATUS_SUCCESS)
    std::free(data);
}

// The number of colour components of a JPEG file's frame, 0 when it is no JPEG or its frame
// header cannot be found.
int jpegComponents(const guchar* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 0;
    const guchar marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return at + 9 < size && length >= 8 ? data[at + 9] : 0;
    if (marker == 0xD9 || marker == 0xDA || length < 2) return 0;
    at += 2 + length;
  }
  return 0;
}

// A grey or RGB JPEG keeps its own bytes beside the pixels: the PDF embeds them as they are
// instead of the decoded pixels. (Four-component JPEGs differ in how their values are meant,
// so they go as pixels.)
void keepJpegBytes(cairo_surface_t* s, const guchar* data, size_t size) {
  const int components = jpegComponents(data, size);
  if (components != 1 && components != 3) return;
  auto* copy = static_cast<unsigned char*>(std::malloc(size));
  if (!copy) return;
  std::memcpy(copy, data, size);
  if (cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, copy, size, std::free, copy) !=
      CAIRO_STATUS_SUCCESS)
    std::free(copy);
}

struct SizeCheck {
  int64_t cap;
  bool tooLarge = false;
};

// Called once the header is read, before the pixels are allocated: a size of 0 x 0 makes the
// loaders stop there.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) > check->cap) {
    check->tooLarge = true;
    pixbuf().loader_set_size(loader, 0, 0);
  }
}

std::shared_ptr<Image::Impl> fromPixbuf(const Pixbuf& lib, GdkPixbuf* pixbuf) {
  const int w = lib.get_width(pixbuf), h = lib.get_height(pixbuf);
  const int channels = lib.get_n_channels(pixbuf);
  const bool alpha = lib.get_has_alpha(pixbuf);
  if (w <= 0 || h <= 0 || lib.get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3))
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  const int inStride = lib.get_rowstride(pixbuf);
  const guchar* in = lib.read_pixels(pixbuf);
  const int outStride = cairo_image_surface_get_stride(s);
  unsigned char* out = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    const guchar* src = in + size_t(y) * inStride;
    auto* dst = reinterpret_cast<uint32_t*>(out + size_t(y) * outStride);
    for (int x = 0; x < w; ++x, src += channels) {
      const uint32_t a = alpha ? src[3] : 255;
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      dst[x] = (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  setUniqueId(s);
  auto impl = std::make_shared<Image::Impl>();
  impl->surface = s;
  impl->width = w;
  impl->height = h;
  return impl;
}

std::shared_ptr<Image::Impl> decode(const guchar* data, size_t size, int64_t cap,
                                    const std::string& what) {
  const Pixbuf& lib = pixbuf();
  if (!lib.loaded) {
    logWarn("Image", "cannot decode without gdk-pixbuf", what);
    return nullptr;
  }
  GdkPixbufLoader* loader = lib.loader_new();
  SizeCheck check{cap};
  lib.signal_connect_data(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check, nullptr,
                          GConnectFlags(0));
  GError* error = nullptr;
  bool ok = true;
  // In pieces, so that a refused header stops the reading at once.
  constexpr size_t kChunk = 64 * 1024;
  for (size_t at = 0; ok && !check.tooLarge && at < size; at += kChunk)
    ok = lib.loader_write(loader, data + at, std::min(kChunk, size - at), &error);
  ok = lib.loader_close(loader, ok ? &error : nullptr) && ok;
  std::shared_ptr<Image::Impl> impl;
  if (check.tooLarge) {
    logWarn("Image", "refused: more pixels than the cap", what);
  } else if (!ok) {
    logWarn("Image", error ? error->message : "cannot decode", what);
  } else if (GdkPixbuf* pixels = lib.loader_get_pixbuf(loader)) {
    impl = fromPixbuf(lib, pixels);
    if (!impl) logWarn("Image", "unsupported pixel layout", what);
    else if (!lib.get_has_alpha(pixels)) keepJpegBytes(impl->surface, data, size);
  }
  if (error) lib.error_free(error);
  lib.object_unref(loader);
  return impl;
}

}  // namespace

Image Image::fromFile(const std::string& path, int64_t pixelCap) {
  Image image;
  std::string contents;
  std::string error;
  // The header is checked before the pixels are decoded; the file bytes themselves are read
  // whole (regular files only, capped), as a picture file is small next to its pixels.
  if (!readLocalFile(path, contents, error)) {
    logWarn("Image", error, path);
    return image;
  }
  if (contents.empty()) {
    logWarn("Image", "refused: no data", path);
    return image;
  }
  image.impl_ =
      decode(reinterpret_cast<const guchar*>(contents.data()), contents.size(), pixelCap, path);
  return image;
}

Image Image::fromMemory(std::span<const uint8_t> data, int64_t pixelCap) {
  Image image;
  if (data.empty()) {
    logWarn("Image", "refused: no data");
    return image;
  }
  image.impl_ = decode(data.data(), data.size(), pixelCap, "memory");
  return image;
}

Image Image::fromPixels(int width, int height, std::span<const uint32_t> argb) {
  Image image;
  if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) {
    logWarn("Image", "fromPixels", "refused: size and pixel count do not match");
    return image;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    logWarn("Image", "fromPixels", "cannot allocate");
    return image;
  }
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* out = cairo_image_surface_get_data(s);
  for (int y = 0; y < height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(out + size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const Color c{argb[size_t(y) * width + x]};
      const uint32_t a = c.alpha();
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      dst[x] = (a << 24) | (pre(c.red()) << 16) | (pre(c.green()) << 8) | pre(c.blue());
    }
  }
  cairo_surface_mark_dirty(s);
  setUniqueId(s);
  auto impl = std::make_shared<Impl>();
  impl->surface = s;
  impl->width = width;
  impl->height = height;
  image.impl_ = std::move(impl);
  return image;
}

int Image::width() const { return impl_ ? impl_->width : 0; }
int Image::height() const { return impl_ ? impl_->height : 0; }

Color Image::pixel(int x, int y) const {
  if (!impl_ || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return Color{0};
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
  const uint32_t a = p >> 24;
  if (a == 0) return Color{0};
  auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
  return Color{(a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
               un(p & 0xFF)};
}

}  // namespace vy::gfx
