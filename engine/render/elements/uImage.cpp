// Images: the picture that "xlink:href" names, downloaded through the service, decoded from a
// "data:" text, or read from a local file, drawn into the box of the element's style.

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GfxLog.h"
#include "Graphics.h"
#include "Image.h"
#include "WorkMeter.h"
#include "uBase64Util.h"
#include "uBrowser3.h"
#include "uCommandParams.h"
#include "uElementRegistry.h"
#include "uLog.h"
#include "uPictureCache.h"
#include "uStrUtils.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"
#include "uUrl.h"
#include "uViewerContext.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";

// A downloaded picture goes once it is decoded, but only a file the service wrote for it.
void removeDownloadedFile(const std::string& path) {
  if (!CBrowser::isServiceTempFile(path)) {
    log.info(kLocation, "image.kept.", path);
    return;
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) log.warn(kLocation, "image.not deleted.", path + "/" + error.message());
}

// Where the picture of an image element is, as its "xlink:href" names it.
struct PictureSource {
  std::string href;  // as the log lines name it
  std::string kind;
  // What the decoded picture is filed under for the document: its address, its data text, or
  // its path.
  std::string source;
  // One of these holds the picture, once found: already decoded for this document, the bytes of
  // a data text, a file (local, or downloaded through the service).
  const gfx::Image* cached = nullptr;
  std::optional<std::vector<uint8_t>> stream;
  std::string fileName;
  bool loaded = false;
  bool downloaded = false;
};

// The size of the picture's box, in user units: its own size (`width` x `height` pixels) where
// the style gives none, its proportions where the style gives one side.
gfx::Point boxSize(double boxWidth, double boxHeight, double width, double height) {
  if (boxWidth > 0 && boxHeight > 0) return {boxWidth, boxHeight};
  if (boxWidth > 0) return {boxWidth, height * boxWidth / width};
  if (boxHeight > 0) return {width * boxHeight / height, boxHeight};
  return {width, height};
}

// The device pixels the picture is drawn over, for its decoder (Image::DrawnSize): its box under
// the current transform at the resolution pictures are decoded for; none (the picture whole)
// where the target's resolution is not known.
gfx::Image::DrawnSize drawnSize(CSvgChildNode& reader) {
  const gfx::Graphics* gra = reader.graphics();
  const CViewerContext* context = reader.viewerContext();
  const double dpi = context ? context->pictures.resolution() : gfx::kRasterDpi;
  const double scale = gra ? gra->rasterScale() * dpi / gfx::kRasterDpi : 0;
  if (!(scale > 0)) return {};
  const gfx::Matrix& m = gra->transform();
  const double across = std::hypot(m.m11(), m.m12()) * scale;
  const double down = std::hypot(m.m21(), m.m22()) * scale;
  const CCss& s = reader.attr().css;
  return [boxWidth = s.width, boxHeight = s.height, across, down](int width, int height) {
    const gfx::Point box = boxSize(boxWidth, boxHeight, width, height);
    return gfx::Point{box.x * across, box.y * down};
  };
}

// Whether a picture decoded before has the pixels to be drawn over `drawn`.
bool hasPixelsFor(const gfx::Image& image, const gfx::Image::DrawnSize& drawn) {
  if (!image.isReduced() || !drawn) return !image.isReduced();
  const gfx::Point wanted = drawn(image.sourceWidth(), image.sourceHeight());
  return image.width() >= wanted.x * gfx::Image::kReducedShortfall &&
         image.height() >= wanted.y * gfx::Image::kReducedShortfall;
}

// Finds the picture: downloaded through the service ("http:", "https:"), decoded from a
// "data:;base64," text, or a path (a local file, or one downloaded through the service). One
// decoded before for the document is taken when it has the pixels to be drawn over `drawn`.
PictureSource findPicture(CSvgChildNode& reader, const XmlNode& node,
                          const gfx::Image::DrawnSize& drawn) {
  PictureSource found;
  std::string& href = found.href;
  href = node.getAttribute("xlink:href").value_or(std::string());
  auto& dataImages = reader.dataImages();
  CViewerContext* context = reader.viewerContext();
  CBrowser* browser = context ? &context->browser() : nullptr;
  const ViewerOptions options = context ? context->options : ViewerOptions{};
  // Without a viewer there is no service to download through: such a download fails.
  auto download = [&](const std::string& url) {
    return browser ? browser->downloadFileFromBrowser(url) : std::string();
  };

  // A picture already decoded for this document is taken as it is, under the source it came
  // from: its address, its data text, or its path.
  CPictureCache* pictures = context ? &context->pictures : nullptr;
  auto findCached = [&](const std::string& source) {
    found.cached = pictures ? pictures->find(source) : nullptr;
    if (!found.cached) {
      auto it = dataImages.find(source);
      if (it != dataImages.end()) found.cached = &it->second;
    }
    // Reduced for a smaller drawing before: decoded again, and kept in its place.
    if (found.cached && !hasPixelsFor(*found.cached, drawn)) found.cached = nullptr;
    return found.cached != nullptr;
  };

  if (href.starts_with("http:") || href.starts_with("https:")) {
    found.kind = "absolute";
    found.source = href;
    log.info(kLocation, "download img.", href);
    href = CString::URLEncode(href);
    if (findCached(found.source)) {
      found.loaded = true;
    } else {
      found.fileName = download(href);
      if (!found.fileName.empty()) found.loaded = found.downloaded = true;
    }
  } else if (href.starts_with("data:;base64,")) {
    found.source = href;
    if (!findCached(found.source)) found.stream = CBase64Util::Base64ToMemStream(href.substr(13));
    found.loaded = true;
    log.info(kLocation, "image.base64loaded");
  } else if (href.starts_with("data:")) {
    // Any other data address is still the document's own text, never a file's name.
    found.kind = "data";
    gfx::note(
        "picture given in the document not drawn: a data address is read only when it "
        "begins data:;base64, (with nothing between data: and ;)");
  } else if (!href.empty()) {
    found.kind = "related";
    std::string path = href;
    const bool older = options.versionNumber < 3.0;
    if (older) {
      path = CUrl(browser ? browser->locationURL_path : std::string()).getRealPath(href);
      href = path;
    }
    log.info(kLocation, "image.", href);
    if (!options.useLocalServer) {
      found.fileName = path;
      found.source = "file:" + path;
      findCached(found.source);
    } else {
      if (older) path = CString::URLEncode(path);
      log.info(kLocation, "download=" + path);
      found.source = "service:" + path;
      if (findCached(found.source)) found.loaded = true;
      else found.fileName = download(path);
      found.kind = "related cache";
    }
    if (!found.fileName.empty()) found.loaded = true;
  }
  return found;
}

// Decodes the picture found and files it for the document; none (the error logged) when it
// cannot be had or has no size.
std::optional<gfx::Image> loadPicture(CSvgChildNode& reader, const PictureSource& found,
                                      const gfx::Image::DrawnSize& drawn) {
  const std::string& href = found.href;
  if (!found.loaded) {
    log.error(kLocation, "cannot get image file.(" + found.kind + ") ", href);
    return std::nullopt;
  }
  gfx::Image image;
  if (found.cached) {
    image = *found.cached;
  } else if (found.stream) {
    image = gfx::Image::fromMemory(*found.stream, drawn);
  } else if (!found.fileName.empty()) {
    image = gfx::Image::fromFile(found.fileName, drawn);
    if (found.downloaded) removeDownloadedFile(found.fileName);
  } else {
    log.error(kLocation, "cannot write image.2", href);
    return std::nullopt;
  }
  if (!found.cached && image.isValid()) {
    CViewerContext* context = reader.viewerContext();
    if (context) context->pictures.add(found.source, image);
    else reader.dataImages().insert_or_assign(found.source, image);
  }
  if (image.height() == 0) {
    log.error(kLocation, "cannot write image.3", href);
    return std::nullopt;
  }
  if (image.width() == 0) {
    log.error(kLocation, "cannot write image.4", href);
    return std::nullopt;
  }
  return image;
}

// Draws the picture into the box of the current style: its own size where the style gives
// none, its proportions where the style gives one side.
void placePicture(CSvgChildNode& reader, const gfx::Image& image,
                  const std::optional<gfx::ColorMatrix>& attributes) {
  CCss& s = reader.attr().css;
  gfx::Graphics* gra = reader.graphics();
  // Its own size, whatever size it was decoded at.
  const double iw = image.sourceWidth();
  const double ih = image.sourceHeight();
  if (log.isDebug) log.debug(kLocation, "img", vstr(iw) + "/" + vstr(ih));

  if (gra) gra->setInterpolationMode(gfx::InterpolationMode::Smooth);
  const auto [w, h] = boxSize(s.width, s.height, iw, ih);
  if (s.x.empty()) s.x.push_back(0);
  if (s.y.empty()) s.y.push_back(0);
  const gfx::Rect dest{round2(s.x[0]), round2(s.y[0]), round2(w), round2(h)};
  const std::string destText =
      vstr(dest.x) + "/" + vstr(dest.y) + "/" + vstr(dest.width) + "/" + vstr(dest.height);
  if (log.isTrace) log.trace(kLocation, "xywh", destText);
  if (gra && reader.reaches(dest)) {
    gra->setAntialias(true);
    gra->drawImage(image, dest, attributes ? &*attributes : nullptr);
  }
  if (log.isTrace) log.trace(kLocation, attributes ? "|image.write1." : "|image.write2.", destText);
  // The clip in force before the element comes back after it (the element reader restores
  // it), so only the smoothing goes back here.
  if (s.clipPath && gra) gra->setAntialias(true);
}

// Images: the picture that "xlink:href" names, found, decoded and placed.
void read_image(CSvgChildNode& reader, const XmlNode& node) {
  const CCss& s = reader.attr().css;
  if (log.isTrace) log.trace(kLocation, "> image.", vstr(s.img_opacity));
  std::optional<gfx::ColorMatrix> attributes;
  if (s.img_opacity < 1.0) attributes = gfx::ColorMatrix::opacity(s.img_opacity);

  const gfx::Image::DrawnSize drawn = drawnSize(reader);
  const std::optional<gfx::Image> image =
      loadPicture(reader, findPicture(reader, node, drawn), drawn);
  if (!image) return;
  placePicture(reader, *image, attributes);
  if (log.isTrace) log.trace(kLocation, "< image.");
}

}  // namespace

void registerImageElement(ElementRegistry& registry) { registry.add("image", read_image); }

}  // namespace vy
