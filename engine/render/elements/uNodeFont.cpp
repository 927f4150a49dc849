#include "uNodeFont.h"

#include <cmath>

#include "GlyphFont.h"
#include "uLog.h"
#include "uPathUtils.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CNodeFont";

std::optional<double> positiveNumber(const XmlNode& node, const char* name) {
  const std::optional<std::string> text = node.getAttribute(name);
  if (!text) return std::nullopt;
  const double v = strToFloatDefault(*text, std::nan(""));
  if (!std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

gfx::Path glyphOutline(const CSvgAttr& attr) {
  gfx::Path path(gfx::FillMode::Winding);
  if (!attr.css.PathData) return path;
  pathUtils.makePath(*attr.css.PathData, path);
  return path;
}

}  // namespace

CNodeFont::CNodeFont(const XmlNode& fontNode, const CSvgAttr& parentAttr) {
  if (fontNode.isNull()) {
    log.warn(kLocation, "readNodes.syserr.", "null");
    return;
  }
  fontAdvance_ = positiveNumber(fontNode, "horiz-adv-x");
  CSvgAttr fontAttr(parentAttr, nullptr);
  pathUnit_ = fontAttr.css.toMMM("1");
  if (!(pathUnit_ > 0)) pathUnit_ = 1;
  for (XmlNode child = fontNode.firstChild(); child; child = child.nextSibling()) {
    CSvgAttr attr(parentAttr, nullptr);
    readNode(child, attr);
  }
}

void CNodeFont::readNode(const XmlNode& child, CSvgAttr& attr) {
  const std::string name = child.nodeName();
  if (name.empty() || child.nodeType() != XmlNodeType::Element) return;
  CSvgAttr::AttrList list;
  for (XmlAttribute& a : child.attributes())
    list.emplace_back(std::move(a.name), std::move(a.value));
  attr.readAttrs(list);
  if (name == "font-face") {
    if (isReadFontFace) return;  // the first face names the font
    isReadFontFace = true;
    // Only a family the face names itself: an inherited one would take over the text of
    // the block's default family.
    if (child.hasAttribute("font-family")) font_family = attr.css.font_family;
    if (auto upem = positiveNumber(child, "units-per-em"); upem && *upem > 0) unitsPerEm_ = *upem;
    if (log.isDebug) log.debug(kLocation, "font-face.", font_family);
  } else if (name == "missing-glyph") {
    missingGlyphPath = glyphOutline(attr);
    missingAdvance_ = positiveNumber(child, "horiz-adv-x");
  } else if (name == "glyph") {
    glyphs.push_back({attr.css.unicode, glyphOutline(attr), positiveNumber(child, "horiz-adv-x")});
  }
}

const CNodeFont::Glyph* CNodeFont::findGlyph(std::string_view str) const {
  for (const Glyph& g : glyphs)
    if (g.unicode == str) return &g;
  for (const Glyph& g : glyphs)
    if (equalsIgnoreCase(g.unicode, str)) return &g;
  return nullptr;
}

const gfx::Path& CNodeFont::createPath(std::string_view str) const {
  const Glyph* g = findGlyph(str);
  return g ? g->path : missingGlyphPath;
}

std::optional<double> CNodeFont::advance(std::string_view str) const {
  const Glyph* g = findGlyph(str);
  if (g && g->advance) return g->advance;
  if (!g && missingAdvance_) return missingAdvance_;
  return fontAdvance_;
}

bool CNodeFont::appendGlyph(std::string_view str, double fontSize, const text::GlyphMatrix& m,
                            gfx::Point origin, gfx::Path& path) const {
  const gfx::Path& glyph = createPath(str);
  if (glyph.isEmpty() || !(fontSize > 0)) return false;
  const double s = fontSize / (unitsPerEm_ * pathUnit_);
  // Charged by its segments before it is copied: a glyph may hold any number of them.
  return gfx::appendGlyphOutline(
      glyph, gfx::Matrix(s * m.m11, -s * m.m12, s * m.m21, -s * m.m22, origin.x, origin.y), path);
}

}  // namespace vy
