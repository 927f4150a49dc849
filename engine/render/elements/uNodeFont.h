#pragma once
// An SVG font: the reader of a "font" element, whose glyphs are outlines given in the document.
// The drawing node files it under its family (`CSvgChildNode::addFont`); a text run of that
// family draws its characters with these outlines instead of a system font.
//
// Glyphs are kept as the path data reader gives them (font units times the reader's length
// factor, y up). For drawing they are scaled by font size / units per em, flipped and placed
// at the pen; advances are the glyph's "horiz-adv-x", else the font's.
//
// The children's attribute sets have no drawing node: "class" rules, paint references and
// "clip-path" on font children are refused by the attribute reader (logged). Reading the glyphs
// is the page's work, charged to the reader given (`CSvgAttrHost::spendWork`) as it goes: each
// child one unit and one more per 64 bytes of its attributes, before they are read, and each
// segment of its outline one; reading stops at the first child the page cannot pay for.
//
// Characters find their glyphs through indexes built as the glyphs are read: a look-up costs
// the same whatever the number of glyphs.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Font.h"
#include "Path.h"
#include "XmlDocument.h"
#include "uSvgAttr.h"

namespace vy {

class CNodeFont {
 public:
  // Reads the children of the "font" element at once, under attribute sets inherited from
  // `parentAttr`, charging the reading to `work` (none: not charged).
  CNodeFont(const XmlNode& fontNode, const CSvgAttr& parentAttr, CSvgAttrHost* work = nullptr);

  // The family of the "font-face" child's "font-family"; empty without one (never used).
  const std::string& getFontFamily() const { return font_family; }
  bool hasFontFace() const { return isReadFontFace; }

  // The outline filed for a character (a one-character UTF-8 text): the first glyph filed
  // under exactly that text, else the first under it without regard to case, else the missing
  // glyph (empty when there is none).
  const gfx::Path& createPath(std::string_view str) const;
  // The advance in font units: the glyph's, else the font's; none when neither gives one.
  std::optional<double> advance(std::string_view str) const;
  double unitsPerEm() const { return unitsPerEm_; }

  // Adds the character's outline at a font size (page units) under a glyph matrix (y up),
  // its origin at `origin`; false when it has none.
  bool appendGlyph(std::string_view str, double fontSize, const text::GlyphMatrix& matrix,
                   gfx::Point origin, gfx::Path& path) const;

 private:
  struct Glyph {
    std::string unicode;
    gfx::Path path;
    std::optional<double> advance;
  };
  void readNode(const XmlNode& child, CSvgAttr& attr, CSvgAttr::AttrList list);
  const Glyph* findGlyph(std::string_view str) const;

  bool isReadFontFace = false;
  gfx::Path missingGlyphPath{gfx::FillMode::Winding};
  std::optional<double> missingAdvance_;
  std::vector<Glyph> glyphs;
  // The first glyph filed under each text, and under each text in upper case (ASCII letters).
  std::unordered_map<std::string, size_t> exact_;
  std::unordered_map<std::string, size_t> ignoringCase_;
  std::string font_family;
  double unitsPerEm_ = 1000;
  std::optional<double> fontAdvance_;
  // Page units per font unit that the path data reader applied.
  double pathUnit_ = 1;
};

}  // namespace vy
