#include "uSvgChildNode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "uBase64Util.h"
#include "uCommandParams.h"
#include "uGfxUtil.h"
#include "uLog.h"
#include "uPathUtils.h"
#include "uStrUtils.h"
#include "uSvgColor.h"
#include "uTypeConv.h"
#include "ScopeExit.h"
#include "uUrl.h"
#include "uViewerContext.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";
// Names whose first character is one of these have a handler group: after them the
// graphics' transform goes back to the identity.
constexpr std::string_view kGroups = "cdefgilprstuv#";

// One decimal, halves to the even digit.
double round1(double v) { return std::nearbyint(v * 10.0) / 10.0; }
// Two decimals, halves to the even digit.
double round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }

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

// An element's id: its "id" attribute, or without one its "xml:id".
std::string elementId(const XmlNode& node) {
  if (auto id = node.getAttribute("id")) return *id;
  return node.getAttribute("xml:id").value_or(std::string());
}

CSvgAttr::AttrList attributeList(const XmlNode& node) {
  CSvgAttr::AttrList list;
  for (XmlAttribute& a : node.attributes())
    list.emplace_back(std::move(a.name), std::move(a.value));
  return list;
}

}  // namespace

// Full alpha: a solid fill that an element sets later keeps the alpha of the paint it
// replaces, and must not turn invisible.
RSvgColor CSvgChildNode::paintServerColor(EnumSvgColorStatus status) {
  RSvgColor paint;
  paint.status = status;
  paint.alpha = 255;
  return paint;
}

CSvgChildNode::CSvgChildNode(int book, CViewerContext* context)
    : b(book), context_(context), rootAttr_(this) {
  if (log.isTrace) log.start(kLocation, "_create");
  if (log.isTrace) log.fin(kLocation, "_create");
}

CSvgChildNode::~CSvgChildNode() = default;

bool CSvgChildNode::isClosing() const { return context_ && context_->isClosing(); }

// ---------------------------------------------------------------------------------------------
// The element reader and its cascade

void CSvgChildNode::readNodes(const XmlNode& parentNode, gfx::Graphics& graphics) {
  gra = &graphics;
  readChildren(parentNode);
}

void CSvgChildNode::readChildren(const XmlNode& parentNode) {
  for (XmlNode child = parentNode.firstChild(); child; child = child.nextSibling()) {
    if (isClosing()) break;
    readChild(child);
  }
}

void CSvgChildNode::readChild(const XmlNode& child) {
  CSvgAttr* kept = attr_;
  CSvgAttr childAttr(*kept, this);
  attr_ = &childAttr;
  ScopeExit restore([&] { attr_ = kept; });
  readNode(child);
}

void CSvgChildNode::applyRule(const StringList* rule, const char* which) {
  if (!rule) return;
  try {
    attr_->readDeclarations(*rule);
  } catch (const std::exception& e) {
    log.error(kLocation, "err rule.", std::string(which) + "/" + e.what());
  }
}

void CSvgChildNode::readNode(const XmlNode& node) {
  if (node.isNull()) {
    if (log.isDebug) log.debug(kLocation, "readNode.node", "null.");
    return;
  }
  const std::string name = node.nodeName();
  if (log.isDebug) log.debug(kLocation, "> readNode.", "<" + name + ">");
  if (name.empty()) {
    if (log.isTrace) log.trace(kLocation, "< readNode.1");
    return;
  }
  if (depth_ >= maxDepth) {
    log.warn(kLocation, "readNode.nested too deep.", "<" + name + ">");
    return;
  }
  ++depth_;
  ScopeExit leave([&] { --depth_; });

  CSvgAttr& a = *attr_;
  // A clip is set under the transform the element starts from, before its own.
  const Matrix3x2 entryMatrix = a.getMatrix();

  const StringList* elementRule = cssStyles_.GetStyle(name);
  applyRule(elementRule, name.c_str());
  if (query) applyQuery(node);
  a.readAttrs(attributeList(node));

  // The clip the element set; the clip in force before it comes back after it.
  std::optional<gfx::Graphics::StateToken> clipState;
  if (a.css.clipPath && a.css.isClipReset && clipCollecting_ == 0) {
    if (gra) {
      clipState = gra->save();
      gra->setTransform(toGfxMatrix(entryMatrix));
      gra->intersectClip(toGfxPath(*a.css.clipPath));
    }
    a.css.clipPath.reset();
  }

  if (!a.css.id.empty()) {
    const std::string selector = "#" + a.css.id;
    applyRule(cssStyles_.GetStyle(selector), selector.c_str());
  } else {
    applyRule(elementRule, name.c_str());
  }

  if (gra) gra->setTransform(toGfxMatrix(a.getMatrix()));

  const bool inGroup = kGroups.find(name[0]) != std::string_view::npos;
  if (inGroup) {
    if (Handler handler = handlerFor(name)) (this->*handler)(node);
  }

  if (gra && clipState) gra->restore(*clipState);
  if (inGroup) {
    if (gra) gra->resetTransform();
    if (log.isDebug) log.debug(kLocation, "< readNode.", "</" + name + ">");
  } else {
    if (log.isDebug) log.debug(kLocation, "< readNode.skip.", "</" + name + ">");
  }
}

CSvgChildNode::Handler CSvgChildNode::handlerFor(const std::string& name) {
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {"circle", &CSvgChildNode::read_circle},
      {"clipPath", &CSvgChildNode::read_clipPath},
      {"defs", &CSvgChildNode::read_defs},
      {"ellipse", &CSvgChildNode::read_ellipse},
      {"font", &CSvgChildNode::read_font},
      {"g", &CSvgChildNode::read_g},
      {"image", &CSvgChildNode::read_image},
      {"line", &CSvgChildNode::read_line},
      {"linearGradient", &CSvgChildNode::read_linearGrad},
      {"path", &CSvgChildNode::read_path},
      {"pattern", &CSvgChildNode::read_pattern},
      {"polyline", &CSvgChildNode::read_polyline},
      {"polygon", &CSvgChildNode::read_polygon},
      {"vyr:pie", &CSvgChildNode::read_pie},
      {"vyr:barcode", &CSvgChildNode::read_barcode},
      {"rect", &CSvgChildNode::read_rect},
      {"radialGradient", &CSvgChildNode::read_radialGradient},
      {"style", &CSvgChildNode::read_style},
      {"symbol", &CSvgChildNode::read_symbol},
      {"solidColor", &CSvgChildNode::read_solidColor},
      {"switch", &CSvgChildNode::read_switch},
      {"text", &CSvgChildNode::read_text},
      {"textArea", &CSvgChildNode::read_text_area},
      {"use", &CSvgChildNode::read_use},
  };
  auto found = handlers.find(name);
  return found == handlers.end() ? nullptr : found->second;
}

bool CSvgChildNode::enterReference(const XmlNode& node, const char* what) {
  if (std::find(activeRefs_.begin(), activeRefs_.end(), node) != activeRefs_.end()) {
    log.warn(kLocation, std::string(what) + ".reference cycle cut.", elementId(node));
    return false;
  }
  activeRefs_.push_back(node);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Handlers of other units, pending until those units fill them in: each logs the element and
// skips it.

void CSvgChildNode::pending(const XmlNode& node, const char* handler) {
  log.warn(kLocation, std::string(handler) + ".not drawn yet.", "<" + node.nodeName() + ">");
}

// Query updates write the values filed for the node's id into the node and its children
// before they are read (`CQueryNode::queryText`).
void CSvgChildNode::applyQuery(const XmlNode& node) {
  if (log.isDebug) log.debug(kLocation, "queryText.not applied yet.", elementId(node));
}

// An SVG font (`CNodeFont` made from the node and the current attribute set), filed with
// `addFont` under its family.
void CSvgChildNode::read_font(const XmlNode& node) { pending(node, "read_font"); }

// Text: a `CTextChildNode2` made with the document's Inkscape flag adds its glyph outlines
// through `writePath`.
void CSvgChildNode::read_text(const XmlNode& node) { pending(node, "read_text"); }

// Text areas: the text-area layouter adds its glyph outlines through `writePath`.
void CSvgChildNode::read_text_area(const XmlNode& node) { pending(node, "read_text_area"); }

// Images: the picture that "xlink:href" names, downloaded through the service ("http:",
// "https:"), decoded from a "data:;base64," text, or a path (a local file, or one downloaded
// through the service), drawn into the box of the current style.
void CSvgChildNode::read_image(const XmlNode& node) {
  CCss& s = attr_->css;
  if (log.isTrace) log.trace(kLocation, "> image.", vstr(s.img_opacity));
  std::optional<gfx::ColorMatrix> attributes;
  if (s.img_opacity < 1.0) attributes = gfx::ColorMatrix::opacity(s.img_opacity);

  std::string href = node.getAttribute("xlink:href").value_or(std::string());
  std::string kind;
  std::string fileName;
  std::optional<std::vector<uint8_t>> stream;
  bool loaded = false;
  bool downloaded = false;
  CBrowser* browser = context_ ? &context_->browser() : nullptr;
  // Without a viewer there is no service to download through: such a download fails.
  auto download = [&](const std::string& url) {
    return browser ? browser->downloadFileFromBrowser(url) : std::string();
  };

  if (href.starts_with("http:") || href.starts_with("https:")) {
    kind = "absolute";
    log.info(kLocation, "download img.", href);
    href = CString::URLEncode(href);
    fileName = download(href);
    if (!fileName.empty()) loaded = downloaded = true;
  } else if (href.starts_with("data:;base64,")) {
    if (!dataImages_.contains(href)) stream = CBase64Util::Base64ToMemStream(href.substr(13));
    else stream.emplace();
    loaded = true;
    log.info(kLocation, "image.base64loaded");
  } else if (!href.empty()) {
    kind = "related";
    std::string path = href;
    const bool older = commandParams::versionNumber < 3.0;
    if (older) {
      path = CUrl(browser ? browser->locationURL_path : std::string()).getRealPath(href);
      href = path;
    }
    log.info(kLocation, "image.", href);
    if (!commandParams::useLocalServer) {
      fileName = path;
    } else {
      if (older) path = CString::URLEncode(path);
      log.info(kLocation, "download=" + path);
      fileName = download(path);
      kind = "related cache";
    }
    if (!fileName.empty()) loaded = true;
  }
  if (!loaded) {
    log.error(kLocation, "cannot get image file.(" + kind + ") ", href);
    return;
  }

  gfx::Image image;
  if (stream) {
    // The same picture used again in the block is decoded once and shared, so that a PDF
    // holds it once.
    auto cached = dataImages_.find(href);
    if (cached != dataImages_.end()) {
      image = cached->second;
    } else {
      image = gfx::Image::fromMemory(*stream);
      dataImages_.emplace(href, image);
    }
  } else if (!fileName.empty()) {
    image = gfx::Image::fromFile(fileName);
    if (downloaded) removeDownloadedFile(fileName);
  } else {
    log.error(kLocation, "cannot write image.2", href);
    return;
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
  const std::string destText = vstr(dest.x) + "/" + vstr(dest.y) + "/" + vstr(dest.width) + "/" +
                               vstr(dest.height);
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

// Barcodes and QR codes: the barcode element's attributes, drawn into `gra`.
void CSvgChildNode::read_barcode(const XmlNode& node) {
  if (log.isDebug) log.debug(kLocation, "read_barcode.");
  pending(node, "read_barcode");
}

// A linear gradient made from the current style (geometry, units), the gradient matrix
// `attr().gradTransList.getMatrix()` and the stops of its source: the element that its
// "xlink:href" names (`getNodeFromID`, none when not filed), or else the element itself. Filed
// with `setColorDefsList(elementId, node, paint, gradient)`, the paint being
// `paintServerColor(COLOR_STATUS_LINEAR_GRADIENT)` with `linearGradNode` set.
void CSvgChildNode::read_linearGrad(const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_linearGrad.");
  pending(node, "read_linearGrad");
  if (log.isTrace) log.trace(kLocation, "<read_linearGrad.");
}

// A radial gradient made from the element and the current style (no "xlink:href" is
// followed), filed like the linear one with `radialGradNode`.
void CSvgChildNode::read_radialGradient(const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_radialGradient.");
  pending(node, "read_radialGradient");
  if (log.isTrace) log.trace(kLocation, "<read_radialGradient.");
}

// A pattern made from the element, the document index `b`, the gradient matrix and the current
// style, filed like the gradients with `refNode`.
void CSvgChildNode::read_pattern(const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_pattern.");
  pending(node, "read_pattern");
  if (log.isTrace) log.trace(kLocation, "<read_pattern.");
}

// ---------------------------------------------------------------------------------------------
// Groups, definitions and references

void CSvgChildNode::read_g(const XmlNode& node) { readChildren(node); }

void CSvgChildNode::read_symbol(const XmlNode& node) { readChildren(node); }

// Every child is drawn: no condition is evaluated.
void CSvgChildNode::read_switch(const XmlNode& node) { readChildren(node); }

void CSvgChildNode::read_defs(const XmlNode& node) {
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    const std::string name = child.nodeName();
    if (name == "linearGradient" || name == "radialGradient" || name == "pattern") readChild(child);
    const std::string id = elementId(child);
    if (!id.empty()) SetDefsList(id, child);
  }
}

void CSvgChildNode::read_clipPath(const XmlNode& node) {
  const std::string id = node.getAttribute("id").value_or(std::string());
  if (log.isTrace) log.trace(kLocation, "read_clipPath.id.", id);
  if (id.empty()) {
    log.warn(kLocation, "<clipPath>", "id=\"\"");
    return;
  }
  SetDefsList(id, node);
}

void CSvgChildNode::read_solidColor(const XmlNode& node) {
  const RSvgColor& solid = attr_->css.solid_color;
  RSvgColor paint;
  paint.status = solid.status;
  paint.alpha = solid.alpha;
  paint.colorFactor = solid.colorFactor;
  if (log.isTrace) log.trace(kLocation, ">< set_solidColor.", vstr(int{paint.colorFactor.R}));
  const std::string id = elementId(node);
  if (!id.empty()) setColorDefsList(id, node, paint);
}

void CSvgChildNode::read_style(const XmlNode& node) {
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    const std::string text = child.nodeValue();
    if (!text.empty()) cssStyles_.AddStyle(text);
  }
}

// The target is read with the use element's own attribute set: its rules, attributes and
// transform go on top of what the use set. The use's "x" and "y" are no translation.
void CSvgChildNode::read_use(const XmlNode& node) {
  const std::string href = node.getAttribute("xlink:href").value_or(std::string());
  if (log.isTrace) log.trace(kLocation, "read_use.", href);
  if (href.empty()) {
    log.warn(kLocation, "<use>", "xlink:href=\"\"");
    return;
  }
  const XmlNode target = getNodeFromID(href);
  if (target.isNull()) {
    if (log.isDebug) log.debug(kLocation, "readNode.node", "null.");
    return;
  }
  if (!enterReference(target, "use")) return;
  ScopeExit leave([&] { leaveReference(); });
  readNode(target);
}

void CSvgChildNode::readClipPathChildren(std::string_view id, CSvgAttr& attr) {
  const XmlNode clip = getNodeFromID(id);
  if (clip.isNull()) return;
  if (!enterReference(clip, "clip-path")) return;
  ScopeExit leave([&] { leaveReference(); });
  if (clipCollecting_ > 0) {
    // A clip-path inside a clip element: its shapes go into the outer clip, its own is ignored.
    if (log.isDebug) log.debug(kLocation, "clip-path.nested clip ignored.", std::string(id));
    return;
  }
  ++clipCollecting_;
  CSvgAttr* kept = attr_;
  attr_ = &attr;
  ScopeExit restore([&] {
    attr_ = kept;
    --clipCollecting_;
  });
  readChildren(clip);
}

// ---------------------------------------------------------------------------------------------
// Registries

void CSvgChildNode::SetDefsList(const std::string& id, const XmlNode& Node) {
  if (log.isTrace) log.trace(kLocation, "> setDefsList.", id);
  auto same = [&](const TDefs& d) { return d.Name == id; };
  if (std::any_of(DefsList.begin(), DefsList.end(), same))
    log.warn("SetDefsList.", "id is duplicated.", id);
  else
    DefsList.push_back({id, Node});
  if (log.isTrace) log.trace(kLocation, "< setDefsList.");
}

XmlNode CSvgChildNode::getNodeFromID(std::string_view id) const {
  if (!id.empty() && id.front() == '#') id.remove_prefix(1);
  if (id.empty()) return {};
  for (const TDefs& d : DefsList)
    if (d.Name == id) return d.Node;
  return {};
}

void CSvgChildNode::setColorDefsList(const std::string& id, const XmlNode& Node,
                                     const RSvgColor& color, std::shared_ptr<const void> server) {
  if (log.isTrace) log.trace(kLocation, "> setColorDefsList.", id);
  if (server) paintServers_.push_back(std::move(server));
  auto same = [&](const TColorDefs& d) { return d.Name == id; };
  if (std::any_of(ColorDefsList.begin(), ColorDefsList.end(), same))
    log.warn("< setColorDefsList.", "id is duplicated.", id);
  else
    ColorDefsList.push_back({id, Node, color});
  if (log.isTrace) log.trace(kLocation, "< setColorDefsList.");
}

void CSvgChildNode::read_defs_color(const std::string& id, RSvgColor& svgColor) {
  for (const TColorDefs& d : ColorDefsList) {
    if (d.Name != id) continue;
    const std::string name = d.Node.nodeName();
    if (name == "solidColor" || name == "linearGradient" || name == "radialGradient" ||
        name == "pattern") {
      svgColor = d.color;
      if (log.isDebug) log.debug(kLocation, "def.color.", name + "/" + id);
    }
    return;
  }
  log.warn(kLocation, "not found id.", id);
}

void CSvgChildNode::addFont(const std::string& family, std::shared_ptr<CNodeFont> nodeFont) {
  font.emplace_back(family, std::move(nodeFont));
}

CNodeFont* CSvgChildNode::getFont(std::string_view font_family) const {
  if (log.isTrace) log.trace(kLocation, "> getFont.", font_family);
  for (size_t i = 0; i < font.size(); ++i) {
    if (equalsIgnoreCase(font[i].first, font_family)) {
      if (log.isTrace) log.trace(kLocation, "< getFont.", vstr(static_cast<int>(i)));
      return font[i].second.get();
    }
  }
  if (log.isTrace) log.trace(kLocation, "< getFont.", "null");
  return nullptr;
}

void CSvgChildNode::toColor(std::string_view value, RSvgColor& paint) {
  svgColorFactory.toColor(value, *this, paint);
}

bool CSvgChildNode::hasNodeWithId(std::string_view id) { return !getNodeFromID(id).isNull(); }

// ---------------------------------------------------------------------------------------------
// Shapes, fill and stroke

void CSvgChildNode::writePath(const gfx::Path& path, CSvgAttr& attr) {
  CCss& s = attr.css;
  if (!s.visibility || !s.display || path.isEmpty()) return;
  if (s.isClipSettingMode || clipCollecting_ > 0) {
    if (s.clipPath) appendToGeometry(path, *s.clipPath, true);
    return;
  }
  if (!gra) return;
  if (s.fill.status != COLOR_STATUS_NONE) {
    if (std::unique_ptr<gfx::Brush> brush = createBrush(attr, path.bounds()))
      gra->fillPath(*brush, path);
  }
  if (s.stroke.status == COLOR_STATUS_NONE) {
    if (log.isTrace) log.trace(kLocation, "stroke=none");
  } else if (s.strokeWidth > 0) {
    // The pen has solid colours only: a gradient or pattern stroke draws nothing.
    if (s.stroke.status == COLOR_STATUS_SOLID)
      gra->drawPath(createPen(attr), path);
    else if (log.isDebug)
      log.debug(kLocation, "stroke.no solid colour.", vstr(static_cast<int>(s.stroke.status)));
  }
}

std::unique_ptr<gfx::Brush> CSvgChildNode::createBrush(const CSvgAttr& attr,
                                                       const gfx::Rect& bounds) {
  const RSvgColor& fill = attr.css.fill;
  if (log.isTrace)
    log.trace(kLocation, ">createBrush.",
              vstr(bounds.x) + "," + vstr(bounds.y) + "," + vstr(bounds.width) + "," +
                  vstr(bounds.height));
  std::unique_ptr<gfx::Brush> brush;
  // A line or a point has no area for a gradient or pattern to span.
  if (bounds.width <= 0 || bounds.height <= 0 || fill.status == COLOR_STATUS_SOLID) {
    brush = std::make_unique<gfx::SolidBrush>(gfx::Color{fill.argb()});
  } else if (fill.status == COLOR_STATUS_LINEAR_GRADIENT ||
             fill.status == COLOR_STATUS_RADIAL_GRADIENT || fill.status == COLOR_STATUS_PATTERN) {
    // Pending: the brush of `fill.linearGradNode` (bounds, style), of `fill.radialGradNode` or
    // of `fill.refNode` (bounds, style, `attr.gradTransList.getMatrix()`); none while null.
    if (log.isDebug)
      log.debug(kLocation, "createBrush.no paint server yet.", vstr(static_cast<int>(fill.status)));
  }
  if (log.isTrace) log.trace(kLocation, "<createBrush.");
  return brush;
}

gfx::Pen CSvgChildNode::createPen(CSvgAttr& attr) {
  CCss& s = attr.css;
  if (log.isTrace) log.trace(kLocation, "> createPen", vstr(s.StrokeDashArrayCount));
  gfx::Pen pen(gfx::Color{0}, 1.0);
  if (s.stroke.status == COLOR_STATUS_SOLID) {
    if (log.isTrace) log.trace(kLocation, "pen.", vstr(int{s.stroke.alpha}));
    pen.setColor(gfx::Color{s.stroke.argb()});
  } else if (log.isTrace) {
    log.trace(kLocation, "pen.none.");
  }
  if (std::isfinite(s.strokeWidth) && s.strokeWidth >= 0) pen.setWidth(s.strokeWidth);
  pen.setMiterLimit(3.0);

  switch (s.StrokeLinejoin) {
    case LINE_JOIN_MITER:
      pen.setLineJoin(gfx::LineJoin::Miter);
      break;
    case LINE_JOIN_ROUND:
      pen.setLineJoin(gfx::LineJoin::Round);
      break;
    case LINE_JOIN_BEVEL:
      pen.setLineJoin(gfx::LineJoin::Bevel);
      break;
  }
  switch (s.strokeLineCap) {
    case LINE_CAP_BUTT:
      pen.setLineCap(gfx::LineCap::Flat, gfx::LineCap::Flat, gfx::DashCap::Flat);
      break;
    case LINE_CAP_ROUND:
      pen.setLineCap(gfx::LineCap::Round, gfx::LineCap::Round, gfx::DashCap::Round);
      break;
    case LINE_CAP_SQUARE:
      pen.setLineCap(gfx::LineCap::Square, gfx::LineCap::Square, gfx::DashCap::Flat);
      break;
    case LINE_CAP_TRIANGLE:
      pen.setLineCap(gfx::LineCap::Triangle, gfx::LineCap::Triangle, gfx::DashCap::Triangle);
      break;
  }

  const size_t count =
      std::min(static_cast<size_t>(std::max(s.StrokeDashArrayCount, 0)), s.StrokeDashArray.size());
  if (count > 1 && s.strokeWidth > 0) {
    std::vector<double> pattern;
    for (size_t i = 0; i < count; ++i) {
      double d = round1(s.StrokeDashArray[i] / s.strokeWidth);
      // A dash shorter than a twentieth of the width would vanish: it becomes one width long,
      // taken from the gap after it.
      if (d == 0) {
        s.StrokeDashArray[i] = s.strokeWidth;
        if (i + 1 < count) s.StrokeDashArray[i + 1] -= s.strokeWidth;
        d = 1.0;
      }
      pattern.push_back(d);
    }
    pen.setDashPattern(std::move(pattern));
  }
  if (log.isTrace) log.trace(kLocation, "< createPen");
  return pen;
}

void CSvgChildNode::paint(const gfx::Path& path) { writePath(path, *attr_); }

void CSvgChildNode::read_circle(const XmlNode&) {
  const CCss& s = attr_->css;
  const gfx::Rect box{s.cx - s.rx, s.cy - s.ry, 2 * s.rx, 2 * s.ry};
  if (!(box.width > 0 && box.height > 0)) return;
  gfx::Path path;
  if (path.addEllipse(box)) paint(path);
}

void CSvgChildNode::read_ellipse(const XmlNode& node) { read_circle(node); }

void CSvgChildNode::read_line(const XmlNode&) {
  if (log.isTrace) log.trace(kLocation, "> read_line.");
  const CCss& s = attr_->css;
  gfx::Path path;
  if (path.addLine({s.x1, s.y1}, {s.x2, s.y2})) paint(path);
  if (log.isTrace) log.trace(kLocation, "< read_line.");
}

void CSvgChildNode::read_path(const XmlNode&) {
  const CCss& s = attr_->css;
  if (!s.PathData) return;
  PathGeometry geometry;
  geometry.fillMode = PathFillMode::Winding;
  pathUtils.makePath(*s.PathData, geometry);
  gfx::Path path = toGfxPath(geometry);
  path.setFillMode(gfx::FillMode::Winding);
  paint(path);
}

std::vector<gfx::Point> CSvgChildNode::shapePoints() const {
  const CCss& s = attr_->css;
  std::vector<gfx::Point> points;
  points.reserve(s.points.size());
  for (const PointD& p : s.points) {
    if (s.isPolar) {
      // (radius, angle): angle 0 points up, angles grow clockwise.
      const double a = p.y / 180.0 * std::numbers::pi;
      points.push_back({s.cx + p.x * std::sin(a), s.cy - p.x * std::cos(a)});
    } else {
      points.push_back({p.x, p.y});
    }
  }
  return points;
}

void CSvgChildNode::read_polygon(const XmlNode&) {
  const std::vector<gfx::Point> points = shapePoints();
  if (points.size() < 2) return;
  gfx::Path path;
  if (path.addPolygon(points)) paint(path);
}

void CSvgChildNode::read_polyline(const XmlNode&) {
  const std::vector<gfx::Point> points = shapePoints();
  if (points.size() < 2) return;
  gfx::Path path;
  if (path.addLines(points)) paint(path);
}

void CSvgChildNode::read_rect(const XmlNode&) {
  if (log.isTrace) log.trace(kLocation, ">read_rect.");
  CCss& s = attr_->css;
  const double x = s.getX(0), y = s.getY(0), width = s.width, height = s.height;
  double rx = std::max(s.rx, 0.0), ry = std::max(s.ry, 0.0);
  rx = std::min(rx, width / 2);
  ry = std::min(ry, height / 2);
  // One radius given: the other copies it, unlimited by the other side.
  if (rx > 0 && ry <= 0)
    ry = rx;
  else if (ry > 0 && rx <= 0)
    rx = ry;
  s.rx = rx;
  s.ry = ry;
  if (log.isTrace) log.trace(kLocation, "read_rect.rx.", vstr(rx));
  if (!(width > 0 && height > 0)) return;
  gfx::Path path;
  if (rx > 0) {
    path.addArc({x, y, 2 * rx, 2 * ry}, 180, 90);
    path.addArc({x + width - 2 * rx, y, 2 * rx, 2 * ry}, 270, 90);
    path.addArc({x + width - 2 * rx, y + height - 2 * ry, 2 * rx, 2 * ry}, 0, 90);
    path.addArc({x, y + height - 2 * ry, 2 * rx, 2 * ry}, 90, 90);
    path.closeFigure();
  } else {
    path.addRectangle({x, y, width, height});
  }
  if (log.isTrace) log.trace(kLocation, "read_rect.writePath.");
  paint(path);
  if (log.isTrace) log.trace(kLocation, "<read_rect.");
}

// An exploded pie slice: angle 0 in the document is twelve o'clock.
void CSvgChildNode::read_pie(const XmlNode&) {
  CCss& s = attr_->css;
  double rx = s.rx, ry = s.ry;
  if (rx != 0 && ry == 0) ry = rx;
  if (ry != 0 && rx == 0) rx = ry;
  const float mid = static_cast<float>(s.sweepAngle / 2 + s.startAngle);
  const double a = (mid - 90.0) / 180.0 * std::numbers::pi;
  const double dx = round1(std::cos(a) * (s.distance * rx));
  const double dy = round1(std::sin(a) * (s.distance * ry));
  s.startAngle -= 90;
  const gfx::Rect box{round1(s.cx - rx + dx), round1(s.cy - ry + dy), 2 * rx, 2 * ry};
  if (!(box.width > 0 && box.height > 0)) return;
  gfx::Path path;
  if (path.addPie(box, s.startAngle, s.sweepAngle)) paint(path);
}

}  // namespace vy
