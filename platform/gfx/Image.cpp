#include "Image.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "CairoBackend.h"
#include "GfxLog.h"
#include "LocalFile.h"
#include "PictureFormat.h"
#include "SystemLibrary.h"
#include "WorkMeter.h"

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
  decltype(&gdk_pixbuf_loader_new_with_type) loader_new_with_type = nullptr;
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
  decltype(&gdk_pixbuf_get_pixels) get_pixels = nullptr;
  decltype(&g_signal_connect_data) signal_connect_data = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_object_ref) object_ref = nullptr;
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
    p.loaded = library &&
               bind(library, "gdk_pixbuf_loader_new_with_type", p.loader_new_with_type) &&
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
               bind(library, "gdk_pixbuf_get_pixels", p.get_pixels) &&
               bind(library, "g_signal_connect_data", p.signal_connect_data) &&
               bind(library, "g_error_free", p.error_free) &&
               bind(library, "g_object_ref", p.object_ref) &&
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

// A picture's bytes, kept as they are read (malloc'ed: the surface may take them over).
struct KeptBytes {
  std::unique_ptr<guchar, decltype(&std::free)> data{nullptr, std::free};
  size_t size = 0;
  std::span<const guchar> view() const { return {data.get(), size}; }
};

// A grey or RGB JPEG keeps its own bytes beside the pixels: the PDF embeds them as they are
// instead of the decoded pixels, whatever size they were decoded at. (Four-component JPEGs
// differ in how their values are meant, so they go as pixels.) `owned`, when given, holds the
// same bytes and is taken over instead of copied. Returns the bytes kept.
size_t keepJpegBytes(cairo_surface_t* s, std::span<const guchar> bytes, KeptBytes* owned) {
  const int components = jpegComponents(bytes.data(), bytes.size());
  if (components != 1 && components != 3) return 0;
  guchar* copy = owned ? owned->data.release() : static_cast<guchar*>(std::malloc(bytes.size()));
  if (!copy) return 0;
  if (!owned) std::memcpy(copy, bytes.data(), bytes.size());
  if (cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy) !=
      CAIRO_STATUS_SUCCESS) {
    std::free(copy);
    return 0;
  }
  return bytes.size();
}

// The size a picture of `width` x `height` is decoded at to be drawn over `drawn` device pixels:
// its own divided by the largest power of two (at most `largest`) that leaves at least as many
// pixels each way (the JPEG decoder's own reduction, rounded up as it rounds), a pixel in a
// hundred short of them at most (a page's width at 300 dpi is seldom a whole number of pixels);
// and no more than `kWholePixelCap` pixels while the decoder can reduce it.
std::pair<int, int> reducedSize(int width, int height, Point drawn, int largest) {
  auto part = [](int size, int d) { return (size + d - 1) / d; };
  auto pixels = [&](int d) { return int64_t(part(width, d)) * part(height, d); };
  int d = 1;
  if (drawn.x > 0 && drawn.y > 0 && std::isfinite(drawn.x) && std::isfinite(drawn.y)) {
    drawn = {drawn.x * Image::kReducedShortfall, drawn.y * Image::kReducedShortfall};
    while (d < largest && part(width, 2 * d) >= drawn.x && part(height, 2 * d) >= drawn.y &&
           part(width, 2 * d) < part(width, d))
      d *= 2;
  }
  while (d < largest && pixels(d) > Image::kWholePixelCap) d *= 2;
  return {part(width, d), part(height, d)};
}

// What the header of the picture being decoded declared, what is kept of it, and whether it was
// let through.
struct SizeCheck {
  int64_t cap;
  const Image::DrawnSize* drawn;
  PictureFormat format = PictureFormat::Unknown;
  int width = 0, height = 0;      // declared and charged
  int64_t units = 0;              // charged for it
  const char* refused = nullptr;  // why the header stopped the decoding
  int64_t pixels() const { return int64_t(width) * height; }
};

const char* const kPastTheLimit = "refused: past the work limit";

// The decoding of a picture of `width` x `height`, charged to the thread's meter before its
// pixels are allocated. Sets the size it is decoded at in `kept`.
const char* chargeDecoding(SizeCheck& check, int width, int height, std::pair<int, int>& kept) {
  const int64_t pixels = width > 0 && height > 0 ? int64_t(width) * int64_t(height) : 0;
  kept = {width, height};
  const bool jpeg = check.format == PictureFormat::Jpeg;
  // A JPEG is reduced as it is decoded; another format is held whole first.
  const int64_t cap = jpeg ? check.cap : std::min(check.cap, Image::kWholePixelCap);
  if (pixels <= 0 || pixels > cap) return "refused: more pixels than the cap";
  if (check.pixels() > 0) {
    // Announced again (a loader that changes its mind): never more than was paid.
    return pixels > check.pixels() ? "refused: its size grew while it was decoded" : nullptr;
  }
  // A JPEG's decoder reduces by up to 8; a picture of another format is reduced once decoded.
  const Point drawn = check.drawn && *check.drawn ? (*check.drawn)(width, height) : Point{};
  kept = reducedSize(width, height, drawn, jpeg ? 8 : 1 << 30);
  const int64_t units = decodeUnits(pixels, int64_t(kept.first) * kept.second,
                                    jpeg ? PictureDecoding::Jpeg : PictureDecoding::Inflated);
  if (!chargeWork("picture", units)) return kPastTheLimit;
  check.width = width;
  check.height = height;
  check.units = units;
  return nullptr;
}

// Called once the header is read, before the pixels are allocated: a size of 0 x 0 makes the
// loaders stop there; a smaller one makes a JPEG's decoder reduce the picture as it decodes it,
// and the loader of another format reduce it once it is decoded.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (check->refused) return;
  const bool first = check->pixels() == 0;
  std::pair<int, int> kept;
  check->refused = chargeDecoding(*check, width, height, kept);
  if (check->refused) pixbuf().loader_set_size(loader, 0, 0);
  else if (first && (kept.first != width || kept.second != height))
    pixbuf().loader_set_size(loader, kept.first, kept.second);
}

const cairo_user_data_key_t kPixbufKey{};

void releasePixbuf(void* data) { pixbuf().object_unref(data); }

// Premultiplied ARGB of one pixbuf pixel (R, G, B, and A when there is one).
inline uint32_t premultiplied(const guchar* src, bool alpha) {
  const uint32_t a = alpha ? src[3] : 255;
  auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
}

// Whether the pixbuf's rows are laid out as cairo's ARGB32 rows are: four bytes a pixel.
bool convertsInPlace(const Pixbuf& lib, GdkPixbuf* pixbuf, int w) {
  return lib.get_has_alpha(pixbuf) && lib.get_n_channels(pixbuf) == 4 &&
         lib.get_rowstride(pixbuf) == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
}

// The surface over the pixbuf's own pixels, converted where they lie (`convertsInPlace`): the
// picture is held once, not twice. The surface keeps the pixbuf.
cairo_surface_t* surfaceInPlace(const Pixbuf& lib, GdkPixbuf* pixbuf, int w, int h) {
  const int stride = lib.get_rowstride(pixbuf);
  guchar* pixels = lib.get_pixels(pixbuf);
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  lib.object_ref(pixbuf);
  if (cairo_surface_set_user_data(s, &kPixbufKey, pixbuf, releasePixbuf) != CAIRO_STATUS_SUCCESS) {
    lib.object_unref(pixbuf);
    cairo_surface_destroy(s);
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    guchar* row = pixels + size_t(y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = premultiplied(row + size_t(x) * 4, true);
      std::memcpy(row + size_t(x) * 4, &p, 4);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

const cairo_user_data_key_t kPixelsKey{};

// A surface of its own for a picture without alpha (three bytes a pixel become four), over
// memory that is written once, not cleared first.
cairo_surface_t* surfaceCopied(const Pixbuf& lib, GdkPixbuf* pixbuf, int w, int h) {
  const int channels = lib.get_n_channels(pixbuf);
  const bool alpha = lib.get_has_alpha(pixbuf);
  const int outStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (outStride <= 0) return nullptr;
  auto* out = static_cast<unsigned char*>(std::malloc(size_t(outStride) * size_t(h)));
  if (!out) return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(out, CAIRO_FORMAT_ARGB32, w, h, outStride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kPixelsKey, out, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(out);
    return nullptr;
  }
  const int inStride = lib.get_rowstride(pixbuf);
  const guchar* in = lib.read_pixels(pixbuf);
  for (int y = 0; y < h; ++y) {
    const guchar* src = in + size_t(y) * inStride;
    auto* dst = reinterpret_cast<uint32_t*>(out + size_t(y) * outStride);
    if (alpha) {
      for (int x = 0; x < w; ++x, src += channels) dst[x] = premultiplied(src, true);
    } else if (channels == 3) {
      for (int x = 0; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    } else {
      for (int x = 0; x < w; ++x, src += channels)
        dst[x] = 0xFF000000u | (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

std::shared_ptr<Image::Impl> fromPixbuf(const Pixbuf& lib, GdkPixbuf* pixbuf) {
  const int w = lib.get_width(pixbuf), h = lib.get_height(pixbuf);
  const int channels = lib.get_n_channels(pixbuf);
  const bool alpha = lib.get_has_alpha(pixbuf);
  if (w <= 0 || h <= 0 || lib.get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3))
    return nullptr;
  cairo_surface_t* s = convertsInPlace(lib, pixbuf, w) ? surfaceInPlace(lib, pixbuf, w, h)
                                                       : surfaceCopied(lib, pixbuf, w, h);
  if (!s) return nullptr;
  setUniqueId(s);
  auto impl = std::make_shared<Image::Impl>();
  impl->surface = s;
  impl->width = impl->sourceWidth = w;
  impl->height = impl->sourceHeight = h;
  return impl;
}

// The name of the gdk-pixbuf loader of each format read: no other loader ever runs (a vector
// picture drawn by a renderer of its own would cost what no meter sees).
const char* loaderType(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return "png";
    case PictureFormat::Jpeg: return "jpeg";
    case PictureFormat::Gif: return "gif";
    case PictureFormat::Bmp: return "bmp";
    case PictureFormat::Tiff: return "tiff";
    case PictureFormat::Ico: return "ico";
    case PictureFormat::Unknown: break;
  }
  return nullptr;
}

// A progressive JPEG's decoder draws the whole picture again after every scan. Its charge covers
// the scans that encoders write (libjpeg's scripts: 10 for colour, 18 for CMYK); every later
// scan is charged as much again, before the decoder sees it.
constexpr int64_t kScansCharged = 20;

// One picture decoded by a gdk-pixbuf loader from bytes handed over in pieces. The format is
// told from the first bytes and only that format's loader runs; the header is charged (and
// checked against the cap) before the loader allocates the pixels; once it is refused, the rest
// of the bytes are not read. Of a GIF only the first picture is read, of a JPEG every scan past
// those its charge covers is charged before it is read.
class Decoder {
 public:
  // `name` names the picture in the log, `noteName` in a note (GfxLog.h).
  Decoder(int64_t cap, const Image::DrawnSize& drawn, std::string name, std::string noteName)
      : check_{cap, &drawn}, name_(std::move(name)), noteName_(std::move(noteName)) {}
  ~Decoder() {
    if (loader_ && !closed_) lib_.loader_close(loader_, nullptr);
    if (error_) lib_.error_free(error_);
    if (loader_) lib_.object_unref(loader_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The next bytes of the picture; false once it is refused, cannot be decoded, or needs no
  // more of them.
  bool write(const guchar* data, size_t size) {
    if (!started_) start({data, size});
    // In pieces, so that a refused header stops the reading at once; small ones until the
    // header is charged, since a decoder inflates all it is given before it looks again (64 KiB
    // of a PNG whose rows repeat are tens of megabytes of pixels).
    constexpr size_t kChunk = 64 * 1024, kHeaderChunk = 4 * 1024;
    for (size_t at = 0; writable() && at < size;) {
      const size_t n = std::min(check_.pixels() > 0 ? kChunk : kHeaderChunk, size - at);
      writePiece({data + at, n});
      at += n;
    }
    return writable();
  }

  // The picture, once every byte was written. `bytes` are the whole file when the caller kept
  // them (a JPEG's own bytes go into a PDF in place of its pixels); `owned`, when given, holds
  // them and may be taken over.
  std::shared_ptr<Image::Impl> finish(std::span<const guchar> bytes, KeptBytes* owned = nullptr) {
    if (refusal_) return refuse(refusal_);
    if (!loader_)
      return refuse(lib_.loaded ? "refused: no data" : "cannot decode without gdk-pixbuf");
    closed_ = true;
    ok_ = lib_.loader_close(loader_, ok_ ? &error_ : nullptr) && ok_;
    GdkPixbuf* pixels = ok_ && !check_.refused ? lib_.loader_get_pixbuf(loader_) : nullptr;
    // A loader that never announced its size is charged before its pixels are converted (and
    // they are kept whole: the loader has made them).
    if (pixels && check_.pixels() == 0) {
      std::pair<int, int> kept;
      check_.drawn = nullptr;
      check_.refused =
          chargeDecoding(check_, lib_.get_width(pixels), lib_.get_height(pixels), kept);
    }
    if (check_.refused) return refuse(check_.refused);
    if (!ok_ || !pixels) return refuse(error_ ? error_->message : "cannot decode");
    std::shared_ptr<Image::Impl> impl = fromPixbuf(lib_, pixels);
    if (!impl) return refuse("unsupported pixel layout");
    impl->sourceWidth = std::max(impl->width, check_.width);
    impl->sourceHeight = std::max(impl->height, check_.height);
    if (!lib_.get_has_alpha(pixels)) impl->keptBytes = keepJpegBytes(impl->surface, bytes, owned);
    return impl;
  }

 private:
  bool writable() const { return loader_ && ok_ && !check_.refused && !refusal_ && !enough_; }

  // The loader of the format that `head` shows, or the reason there is none.
  void start(std::span<const guchar> head) {
    started_ = true;
    if (!lib_.loaded) return;
    format_ = check_.format = pictureFormat(head.first(std::min(head.size(), kFormatHeadSize)));
    const char* type = loaderType(format_);
    if (!type) {
      refusal_ = "refused: not a PNG, JPEG, GIF, BMP, TIFF or ICO picture";
      return;
    }
    loader_ = lib_.loader_new_with_type(type, &error_);
    if (!loader_) {
      refusal_ = "cannot decode: no loader for its format";
      return;
    }
    lib_.signal_connect_data(loader_, "size-prepared", G_CALLBACK(onSizePrepared), &check_, nullptr,
                             GConnectFlags(0));
  }

  void writePiece(std::span<const guchar> piece) {
    if (format_ == PictureFormat::Gif) {
      const size_t n = gif_.take(piece);
      toLoader(piece.first(n));
      if (gif_.done()) {
        static constexpr guchar kTrailer = 0x3B;
        if (gif_.needsTrailer()) toLoader({&kTrailer, 1});
        enough_ = true;
      }
      return;
    }
    if (format_ == PictureFormat::Jpeg) {
      while (writable() && !piece.empty()) {
        const size_t n = jpeg_.untilNextScan(piece);
        toLoader(piece.first(n));
        if (n == piece.size()) break;
        if (jpeg_.scans() > kScansCharged && check_.pixels() > 0 &&
            !chargeWork("picture", check_.units))
          refusal_ = kPastTheLimit;
        piece = piece.subspan(n);
      }
      return;
    }
    toLoader(piece);
  }

  void toLoader(std::span<const guchar> bytes) {
    if (writable() && !bytes.empty())
      ok_ = lib_.loader_write(loader_, bytes.data(), bytes.size(), &error_);
  }

  // Logs why the picture draws nothing, and notes it; a picture past the work limit cuts its
  // page, which is noted for it.
  std::nullptr_t refuse(const char* reason) {
    logWarn("Image", reason, name_);
    if (std::string_view(reason) != kPastTheLimit)
      note("picture " + noteName_ + " not drawn: " + reason);
    return nullptr;
  }

  const Pixbuf& lib_ = pixbuf();
  SizeCheck check_;
  std::string name_, noteName_;
  PictureFormat format_ = PictureFormat::Unknown;
  GifFirstPicture gif_;
  JpegScans jpeg_;
  GdkPixbufLoader* loader_ = nullptr;
  GError* error_ = nullptr;
  const char* refusal_ = nullptr;  // why the picture is not read, found before its header
  bool started_ = false;
  bool ok_ = true;
  bool enough_ = false;  // all that is drawn was written
  bool closed_ = false;
};

bool startsAsJpeg(std::string_view bytes) {
  return pictureFormat({reinterpret_cast<const uint8_t*>(bytes.data()),
                        std::min(bytes.size(), kFormatHeadSize)}) == PictureFormat::Jpeg;
}

}  // namespace

Image Image::fromFile(const std::string& path, const DrawnSize& drawn, int64_t pixelCap) {
  Image image;
  Decoder decoder(pixelCap, drawn, path, path);
  // The file goes to the decoder as it is read (regular files only, capped): only a JPEG's
  // bytes are kept, for the PDF.
  KeptBytes jpeg;
  size_t room = 0;
  bool first = true, keep = false;
  std::string error;
  const bool read = readLocalFilePieces(
      path, 64 * 1024,
      [&](std::string_view piece, int64_t fileSize) {
        if (first) {
          keep = startsAsJpeg(piece) && fileSize > 0;
          if (keep) {
            room = size_t(fileSize);
            jpeg.data.reset(static_cast<guchar*>(std::malloc(room)));
            keep = jpeg.data != nullptr;
          }
          first = false;
        }
        if (keep && jpeg.size + piece.size() <= room) {
          std::memcpy(jpeg.data.get() + jpeg.size, piece.data(), piece.size());
          jpeg.size += piece.size();
        } else if (keep) {
          // The file grew while it was read: its bytes are not kept.
          keep = false;
          jpeg.data.reset();
          jpeg.size = 0;
        }
        return decoder.write(reinterpret_cast<const guchar*>(piece.data()), piece.size());
      },
      error);
  if (!read && !error.empty()) {
    logWarn("Image", error, path);
    note("picture " + path + " not drawn: " + error);
    return image;
  }
  image.impl_ = decoder.finish(jpeg.view(), &jpeg);
  return image;
}

Image Image::fromMemory(std::span<const uint8_t> data, const DrawnSize& drawn, int64_t pixelCap) {
  Image image;
  Decoder decoder(pixelCap, drawn, "memory", "given in the document");
  if (!data.empty()) decoder.write(data.data(), data.size());
  image.impl_ = decoder.finish(data);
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
  impl->width = impl->sourceWidth = width;
  impl->height = impl->sourceHeight = height;
  image.impl_ = std::move(impl);
  return image;
}

int Image::width() const { return impl_ ? impl_->width : 0; }
int Image::height() const { return impl_ ? impl_->height : 0; }
int Image::sourceWidth() const { return impl_ ? impl_->sourceWidth : 0; }
int Image::sourceHeight() const { return impl_ ? impl_->sourceHeight : 0; }
int64_t Image::heldBytes() const {
  return impl_ ? int64_t(impl_->width) * impl_->height * 4 + int64_t(impl_->keptBytes) : 0;
}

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
