#include "uSvgChildNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ScopeExit.h"
#include "uElementRegistry.h"
#include "uGfxUtil.h"
#include "uLog.h"
#include "uPathUtils.h"
#include "uQueryNode.h"
#include "uStrUtils.h"
#include "uSvgColor.h"
#include "uTypeConv.h"
#include "uViewerContext.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";
// After a name whose first character is one of these (a handler or not), and after text and
// comments, the graphics' transform goes back to the identity; other names keep it. Documents
// rely on this, so it stays apart from which names have handlers.
constexpr std::string_view kTransformResetLetters = "cdefgilprstuv#";

// The presentation attributes (and "style" declarations) of an svg block's own element that its
// children inherit, as those of a g; its placement (x, y, width, height, viewBox) is the page's
// and reaches no child.
bool isBlockStyleName(std::string_view name) {
  static constexpr std::string_view names[] = {
      "display",        "fill",         "fill-opacity",     "font-family",     "font-size",
      "font-stretch",   "font-style",   "font-weight",      "letter-spacing",  "line-increment",
      "opacity",        "stroke",       "stroke-dasharray", "stroke-linecap",  "stroke-linejoin",
      "stroke-opacity", "stroke-width", "text-anchor",      "text-decoration", "visibility",
      "writing-mode"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The block's own attributes that its children inherit, in document order; a "style" keeps the
// declarations among them.
CSvgAttr::AttrList blockStyle(const XmlNode& block) {
  CSvgAttr::AttrList own;
  for (XmlAttribute& a : block.attributes()) {
    if (a.name == "style") {
      std::string kept;
      for (const std::string& piece : styleToList(a.value).items) {
        if (!isBlockStyleName(blankTrimmed(std::string_view(piece).substr(0, piece.find(':')))))
          continue;
        if (!kept.empty()) kept += ';';
        kept += piece;
      }
      if (!kept.empty()) own.emplace_back("style", std::move(kept));
    } else if (isBlockStyleName(a.name)) {
      own.emplace_back(std::move(a.name), std::move(a.value));
    }
  }
  return own;
}

}  // namespace

CSvgAttr::AttrList attributeList(const XmlNode& node) {
  CSvgAttr::AttrList list;
  for (XmlAttribute& a : node.attributes())
    list.emplace_back(std::move(a.name), std::move(a.value));
  return list;
}

std::string elementId(const XmlNode& node) {
  if (auto id = node.getAttribute("id")) return *id;
  return node.getAttribute("xml:id").value_or(std::string());
}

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
  // An svg block's own style is where its children's begins; a pattern's content, read here
  // too, starts from the defaults.
  if (parentNode.nodeName() == "svg") rootAttr_.readAttrs(blockStyle(parentNode));
  readChildren(parentNode);
}

bool CSvgChildNode::spendWork(const char* what, int64_t units) {
  return !context_ || context_->workBudget.spend(what, units);
}

int64_t CSvgChildNode::workLeft() const {
  return context_ ? context_->workBudget.remaining() : INT64_MAX;
}

void CSvgChildNode::readChildren(const XmlNode& parentNode) {
  for (XmlNode child = parentNode.firstChild(); child; child = child.nextSibling()) {
    if (isClosing()) break;
    if (context_ && context_->workBudget.cut("element")) break;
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
    attr_->readRule(*rule, "rule");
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
  if (!spendWork("element")) return;
  ++depth_;
  ScopeExit leave([&] { --depth_; });

  CSvgAttr& a = *attr_;
  // A clip is set under the transform the element starts from, before its own.
  const gfx::Matrix entryMatrix = a.getMatrix();

  const StringList* elementRule = cssStyles_.GetStyle(name);
  applyRule(elementRule, name.c_str());
  if (query) applyQuery(node);
  a.readAttrs(attributeList(node));

  // The clip the element set; the clip in force before it comes back after it.
  std::optional<gfx::Graphics::StateToken> clipState;
  if (a.css.clipPath && a.css.isClipReset && clipCollecting_ == 0) {
    if (gra) {
      clipState = gra->save();
      gra->setTransform(entryMatrix);
      gra->intersectClip(*a.css.clipPath);
    }
    a.css.clipPath.reset();
  }

  if (!a.css.id.empty()) {
    const std::string selector = "#" + a.css.id;
    applyRule(cssStyles_.GetStyle(selector), selector.c_str());
  } else {
    applyRule(elementRule, name.c_str());
  }

  // A transform the drawing layer cannot take leaves the element, children and all, undrawn:
  // kept, the previous matrix would draw it elsewhere.
  const bool placed = a.transformList.usable() && (!gra || gra->setTransform(a.getMatrix()));
  reachWarned_ = false;
  if (!placed) {
    log.warn(kLocation, "readNode.transform not usable: not drawn.", "<" + name + ">");
  } else if (ElementHandler handler = ElementRegistry::instance().find(name)) {
    handler(*this, node);
  }

  if (gra && clipState) gra->restore(*clipState);
  if (kTransformResetLetters.find(name[0]) != std::string_view::npos) {
    if (gra) gra->resetTransform();
    if (log.isDebug) log.debug(kLocation, "< readNode.", "</" + name + ">");
  } else {
    if (log.isDebug) log.debug(kLocation, "< readNode.skip.", "</" + name + ">");
  }
}

bool CSvgChildNode::enterReference(const XmlNode& node, const char* what) {
  if (std::find(activeRefs_.begin(), activeRefs_.end(), node) != activeRefs_.end()) {
    log.warn(kLocation, std::string(what) + ".reference cycle cut.", elementId(node));
    return false;
  }
  activeRefs_.push_back(node);
  return true;
}

// Query updates write the values filed for the node's id into the node and its children
// before they are read.
void CSvgChildNode::applyQuery(const XmlNode& node) {
  if (query->queryText(node) && log.isDebug) log.debug(kLocation, "queryText.", elementId(node));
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
  if (spendWork("id") && !DefsList.try_emplace(id, Node).second)
    log.warn("SetDefsList.", "id is duplicated.", id);
  if (log.isTrace) log.trace(kLocation, "< setDefsList.");
}

XmlNode CSvgChildNode::getNodeFromID(std::string_view id) const {
  if (!id.empty() && id.front() == '#') id.remove_prefix(1);
  if (id.empty()) return {};
  const auto found = DefsList.find(std::string(id));
  return found == DefsList.end() ? XmlNode() : found->second;
}

void CSvgChildNode::setColorDefsList(const std::string& id, const XmlNode& Node,
                                     const RSvgColor& color, std::shared_ptr<const void> server) {
  if (log.isTrace) log.trace(kLocation, "> setColorDefsList.", id);
  if (server) paintServers_.push_back(std::move(server));
  if (spendWork("id") && !ColorDefsList.try_emplace(id, TColorDefs{Node, color}).second)
    log.warn("< setColorDefsList.", "id is duplicated.", id);
  if (log.isTrace) log.trace(kLocation, "< setColorDefsList.");
}

void CSvgChildNode::read_defs_color(const std::string& id, RSvgColor& svgColor) {
  const auto found = ColorDefsList.find(id);
  if (found == ColorDefsList.end()) {
    // A reference to nothing paints nothing, rather than the paint it would have replaced.
    svgColor.status = COLOR_STATUS_NONE;
    log.warn(kLocation, "not found id.", id);
    return;
  }
  const std::string name = found->second.Node.nodeName();
  if (name == "solidColor" || name == "linearGradient" || name == "radialGradient" ||
      name == "pattern") {
    svgColor = found->second.color;
    if (log.isDebug) log.debug(kLocation, "def.color.", name + "/" + id);
  }
}

void CSvgChildNode::addStyleSheet(std::string_view text) {
  bool cut = false;
  spendWork("style", cssStyles_.AddStyle(text, workLeft(), &cut));
  // The budget is spent now: a step of nothing logs the cut under the sheet's name.
  if (cut) spendWork("style", 0);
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
  svgColorFactory.toColor(
      value, [this](const std::string& id, RSvgColor& color) { read_defs_color(id, color); },
      paint);
}

bool CSvgChildNode::hasNodeWithId(std::string_view id) { return !getNodeFromID(id).isNull(); }

// ---------------------------------------------------------------------------------------------
// Shapes, fill and stroke

void CSvgChildNode::writePath(const gfx::Path& path, CSvgAttr& attr) {
  CCss& s = attr.css;
  if (!s.visibility || !s.display || path.isEmpty()) return;
  if (s.isClipSettingMode || clipCollecting_ > 0) {
    if (s.clipPath) s.clipPath->addPath(path, true);
    return;
  }
  if (!gra || !reaches(path.bounds())) return;
  // The drawing layer charges each fill and stroke by its segments (and a gradient's stops, a
  // pattern's tiles) as it draws them: a page cut in its middle draws what it reached.
  if (s.fill.status != COLOR_STATUS_NONE) {
    if (std::unique_ptr<gfx::Brush> brush = createBrush(attr, path.bounds()))
      gra->fillPath(*brush, path);
  }
  if (s.stroke.status == COLOR_STATUS_NONE) {
    if (log.isTrace) log.trace(kLocation, "stroke=none");
  } else if (s.strokeWidth > 0) {
    // The pen has solid colours only: a gradient or pattern stroke draws nothing.
    if (s.stroke.status == COLOR_STATUS_SOLID) gra->drawPath(createPen(attr), path);
    else if (log.isDebug)
      log.debug(kLocation, "stroke.no solid colour.", vstr(static_cast<int>(s.stroke.status)));
  }
}

bool CSvgChildNode::reaches(const gfx::Rect& bounds) {
  if (!gra || gra->reaches(bounds)) return true;
  if (!reachWarned_) log.warn(kLocation, "coordinates out of the drawing's reach: not drawn.");
  reachWarned_ = true;
  return false;
}

bool CSvgChildNode::canStampFill(const CSvgAttr& attr) const {
  const CCss& s = attr.css;
  return gra && s.visibility && s.display && !s.isClipSettingMode && clipCollecting_ == 0 &&
         s.fill.status == COLOR_STATUS_SOLID &&
         (s.stroke.status == COLOR_STATUS_NONE || !(s.strokeWidth > 0));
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
    // A paint server without its object paints nothing.
    if (fill.server) brush = fill.server->createBrush(bounds);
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
    case LINE_JOIN_MITER: pen.setLineJoin(gfx::LineJoin::Miter); break;
    case LINE_JOIN_ROUND: pen.setLineJoin(gfx::LineJoin::Round); break;
    case LINE_JOIN_BEVEL: pen.setLineJoin(gfx::LineJoin::Bevel); break;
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

}  // namespace vy
