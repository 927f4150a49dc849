#include "uNodeFont.h"

#include <cmath>

#include "GlyphFont.h"
#include "uCssStyleParser.h"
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

// What one child of a font costs to read besides its outline's segments: a unit, and one more
// per so many bytes of its attributes.
constexpr size_t kAttributeBytesPerUnit = 64;

// The reader's work budget for the children's attribute sets, and nothing else of the reader:
// class rules, paints and clip paths stay unread, as without a drawing node.
class FontWork : public CSvgAttrHost {
 public:
  explicit FontWork(CSvgAttrHost& reader) : reader_(reader) {}
  const TCssStyleParser& cssStyles() const override { return none_; }
  void toColor(std::string_view, RSvgColor&) override {}
  bool hasNodeWithId(std::string_view) override { return false; }
  void readClipPathChildren(std::string_view, CSvgAttr&) override {}
  bool spendWork(const char* what, int64_t units) override {
    return reader_.spendWork(what, units);
  }
  int64_t workLeft() const override { return reader_.workLeft(); }

 private:
  CSvgAttrHost& reader_;
  TCssStyleParser none_;
};

gfx::Path glyphOutline(const CSvgAttr& attr) {
  gfx::Path path(gfx::FillMode::Winding);
  if (!attr.css.PathData) return path;
  pathUtils.makePath(*attr.css.PathData, path);
  return path;
}

}  // namespace

CNodeFont::CNodeFont(const XmlNode& fontNode, const CSvgAttr& parentAttr, CSvgAttrHost* work) {
  if (fontNode.isNull()) {
    log.warn(kLocation, "readNodes.syserr.", "null");
    return;
  }
  fontAdvance_ = positiveNumber(fontNode, "horiz-adv-x");
  CSvgAttr fontAttr(parentAttr, nullptr);
  pathUnit_ = fontAttr.css.toMMM("1");
  if (!(pathUnit_ > 0)) pathUnit_ = 1;
  std::optional<FontWork> charged;
  if (work) charged.emplace(*work);
  for (XmlNode child = fontNode.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() != XmlNodeType::Element) continue;
    CSvgAttr::AttrList list;
    size_t bytes = 0;
    for (XmlAttribute& a : child.attributes()) {
      bytes += a.name.size() + a.value.size();
      list.emplace_back(std::move(a.name), std::move(a.value));
    }
    if (work && !work->spendWork("font", int64_t(1 + bytes / kAttributeBytesPerUnit))) break;
    CSvgAttr attr(parentAttr, charged ? &*charged : nullptr);
    readNode(child, attr, std::move(list));
    if (work && work->workLeft() <= 0) break;
  }
}

void CNodeFont::readNode(const XmlNode& child, CSvgAttr& attr, CSvgAttr::AttrList list) {
  const std::string name = child.nodeName();
  if (name.empty()) return;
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
    exact_.try_emplace(glyphs.back().unicode, glyphs.size() - 1);
    ignoringCase_.try_emplace(upperAscii(glyphs.back().unicode), glyphs.size() - 1);
  }
}

const CNodeFont::Glyph* CNodeFont::findGlyph(std::string_view str) const {
  if (auto found = exact_.find(std::string(str)); found != exact_.end())
    return &glyphs[found->second];
  if (auto found = ignoringCase_.find(upperAscii(str)); found != ignoringCase_.end())
    return &glyphs[found->second];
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
