// Images: the picture that "xlink:href" names, downloaded through the service, decoded from a
// "data:" text, or read from a local file, drawn into the box of the element's style.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Graphics.h"
#include "Image.h"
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

// Images: the picture that "xlink:href" names, downloaded through the service ("http:",
// "https:"), decoded from a "data:;base64," text, or a path (a local file, or one downloaded
// through the service), drawn into the box of the current style.
void read_image(CSvgChildNode& reader, const XmlNode& node) {
  CCss& s = reader.attr().css;
  if (log.isTrace) log.trace(kLocation, "> image.", vstr(s.img_opacity));
  std::optional<gfx::ColorMatrix> attributes;
  if (s.img_opacity < 1.0) attributes = gfx::ColorMatrix::opacity(s.img_opacity);

  auto& dataImages = reader.dataImages();
  gfx::Graphics* gra = reader.graphics();
  std::string href = node.getAttribute("xlink:href").value_or(std::string());
  std::string kind;
  std::string fileName;
  std::optional<std::vector<uint8_t>> stream;
  bool loaded = false;
  bool downloaded = false;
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
  const gfx::Image* cached = nullptr;
  auto findCached = [&](const std::string& source) {
    cached = pictures ? pictures->find(source) : nullptr;
    if (!cached) {
      auto it = dataImages.find(source);
      if (it != dataImages.end()) cached = &it->second;
    }
    return cached != nullptr;
  };
  std::string source;

  if (href.starts_with("http:") || href.starts_with("https:")) {
    kind = "absolute";
    source = href;
    log.info(kLocation, "download img.", href);
    href = CString::URLEncode(href);
    if (findCached(source)) {
      loaded = true;
    } else {
      fileName = download(href);
      if (!fileName.empty()) loaded = downloaded = true;
    }
  } else if (href.starts_with("data:;base64,")) {
    source = href;
    if (!findCached(source)) stream = CBase64Util::Base64ToMemStream(href.substr(13));
    loaded = true;
    log.info(kLocation, "image.base64loaded");
  } else if (!href.empty()) {
    kind = "related";
    std::string path = href;
    const bool older = options.versionNumber < 3.0;
    if (older) {
      path = CUrl(browser ? browser->locationURL_path : std::string()).getRealPath(href);
      href = path;
    }
    log.info(kLocation, "image.", href);
    if (!options.useLocalServer) {
      fileName = path;
      source = "file:" + path;
      findCached(source);
    } else {
      if (older) path = CString::URLEncode(path);
      log.info(kLocation, "download=" + path);
      source = "service:" + path;
      if (findCached(source)) loaded = true;
      else fileName = download(path);
      kind = "related cache";
    }
    if (!fileName.empty()) loaded = true;
  }
  if (!loaded) {
    log.error(kLocation, "cannot get image file.(" + kind + ") ", href);
    return;
  }

  gfx::Image image;
  if (cached) {
    image = *cached;
  } else if (stream) {
    image = gfx::Image::fromMemory(*stream);
  } else if (!fileName.empty()) {
    image = gfx::Image::fromFile(fileName);
    if (downloaded) removeDownloadedFile(fileName);
  } else {
    log.error(kLocation, "cannot write image.2", href);
    return;
  }
  if (!cached && image.isValid()) {
    if (pictures) pictures->add(source, image);
    else dataImages.emplace(source, image);
  }
  if (image.height() == 0) {
    log.error(kLocation, "cannot write image.3", href);
    return;
  }
  if (image.width() == 0) {
    log.error(kLocation, "cannot write image.4", href);
    return;
  }
  const double iw = image.width();
  const double ih = image.height();
  if (log.isDebug) log.debug(kLocation, "img", vstr(iw) + "/" + vstr(ih));

  if (gra) gra->setInterpolationMode(gfx::InterpolationMode::Smooth);
  double w = iw, h = ih;
  if (s.width > 0 && s.height > 0) {
    w = s.width;
    h = s.height;
  } else if (s.width > 0) {
    w = s.width;
    h = ih * s.width / iw;
  } else if (s.height > 0) {
    w = iw * s.height / ih;
    h = s.height;
  }
  if (s.x.empty()) s.x.push_back(0);
  if (s.y.empty()) s.y.push_back(0);
  const gfx::Rect dest{round2(s.x[0]), round2(s.y[0]), round2(w), round2(h)};
  const std::string destText =
      vstr(dest.x) + "/" + vstr(dest.y) + "/" + vstr(dest.width) + "/" + vstr(dest.height);
  if (log.isTrace) log.trace(kLocation, "xywh", destText);
  if (gra) {
    gra->setAntialias(true);
    gra->drawImage(image, dest, attributes ? &*attributes : nullptr);
  }
  if (log.isTrace) log.trace(kLocation, attributes ? "|image.write1." : "|image.write2.", destText);
  // The clip in force before the element comes back after it (the element reader restores
  // it), so only the smoothing goes back here.
  if (s.clipPath && gra) gra->setAntialias(true);
  if (log.isTrace) log.trace(kLocation, "< image.");
}

}  // namespace

void registerImageElement(ElementRegistry& registry) { registry.add("image", read_image); }

}  // namespace vy
