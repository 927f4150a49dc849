#pragma once
// The text layouter: turns one "text" element (its character data and its "tspan" children at
// any depth) into glyph outlines and draws them through the drawing node's `writePath`, so
// pages hold vector outlines only, never font text.
//
// Positions are in page units (tenths of a millimetre). System-font outlines are built P
// times larger than the page size (the precision factor: 100 for fonts under 10 mm, else 1)
// and advances are whole pixels of that enlarged size, as GDI measures them at 96 dpi; they are
// scaled back when drawn. Characters are counted in UTF-16 units: a character outside the
// Basic Multilingual Plane has its outline and advance on its high surrogate and none on the
// low one. Horizontal runs in a system font are shaped (`TextShapes`: a cluster's glyphs and
// advance on its first character, a character no installed face has left out and named once
// per run) and a line holding right-to-left text is put in its visual order before it is
// anchored (`reorderLine`).
//
// Usage (the "text" element handler):
//   CTextChildNode2 layouter(isInkscape);
//   layouter.addPath(drawingNode, textElement, drawingNode.attr());

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Font.h"
#include "Path.h"
#include "Shaping.h"
#include "XmlDocument.h"
#include "uSvgAttr.h"

namespace vy {

class CSvgChildNode;
class CNodeFont;

// One laid-out character, plus one trailing pen position.
struct RTextPosition {
  double x = 0;
  double y = 0;
  float angle = 0;  // 90 + `Rotate` for the characters of vertical text; not used for drawing
  bool changeFont = false;   // a run starts here: from here on characters use `attr`
  CSvgAttr* attr = nullptr;  // not owned; null inside a run
};

// The advance of one character (a code point) in page units at a style's font size, as the
// layouters measure it: whole pixels at the precision factor's enlarged size, divided back.
struct TextMeasure {
  std::shared_ptr<const text::Font> font;
  double P = 10;     // the precision factor
  int emPixels = 0;  // the em height of the enlarged size
  // Selects the system font of a style (the "@" variant for vertical text), with precision
  // factor `smallSizeFactor` for sizes under 10 mm; the "font-size" line is logged under
  // `location`. False for a size that is not above 0 (nothing is drawn at that size).
  bool select(const CCss& css, double smallSizeFactor = 100,
              const char* location = "CTextChildNode2");
  double advance(char32_t ch) const;
};

// One glyph of a run that is drawn as a glyph of the font's glyph font; a shaped glyph names
// its font and glyph, and carries its cluster's characters on the cluster's first glyph
// (`text::Font::PlacedChar`).
struct PlacedGlyph {
  PlacedGlyph(char32_t c, gfx::Point o, const text::GlyphMatrix& m, const text::Font* f = nullptr,
              uint32_t g = 0, std::u32string_view t = {})
      : ch(c), origin(o), matrix(m), font(f), glyph(g), text(t) {}
  char32_t ch;
  gfx::Point origin;
  text::GlyphMatrix matrix;
  const text::Font* font = nullptr;
  uint32_t glyph = 0;
  std::u32string_view text;
};

// The shaping of the horizontal runs of one text or text area, one entry per character
// position of the layouter (a UTF-16 unit of a text, a code point of a text area), in step with
// the layouter's text. Positions added unshaped (vertical text, an SVG font) keep the run's font
// and the layouter's own measures.
class TextShapes {
 public:
  void clear();
  size_t size() const { return shapes_.size(); }
  // Appends `count` unshaped positions.
  void addUnshaped(size_t count);
  // Shapes a run of code points in the measure's font, in the direction of the style `css`,
  // and appends its positions: with `utf16`, a code point outside the Basic Multilingual Plane
  // takes two, the second empty. A character no installed face has is named once per run, in
  // the log under `location` and to whoever runs the program by hand (`gfx::note`).
  void addRun(const TextMeasure& measure, std::u32string_view run, const CCss& css, bool utf16,
              const char* location);
  const text::ShapedChar& operator[](size_t i) const { return shapes_[i]; }
  // The advance at a position in page units, before stretch and spacing; nullopt for an
  // unshaped position, which the layouter measures itself.
  std::optional<double> advance(const TextMeasure& measure, size_t i, char32_t ch) const;
  // True when the position draws nothing and takes no spacing (a character inside a cluster,
  // or one no face has).
  bool isSilent(size_t i) const { return shapes_[i].joined || shapes_[i].missing; }
  // True when the position is drawn and measured as the layouter's own character.
  bool isPlain(size_t i) const {
    const text::ShapedChar& c = shapes_[i];
    return !c.font && !c.shaped && !c.joined && !c.missing;
  }
  // The glyphs that draw position `i` at `origin` (its pen) under `matrix`, at the measure's
  // size; false for an unshaped position, which the caller draws as its character.
  bool place(const TextMeasure& measure, size_t i, char32_t ch, gfx::Point origin,
             const text::GlyphMatrix& matrix, std::vector<PlacedGlyph>& glyphs) const;
  // The same glyphs' outlines added to `path`.
  bool outline(const TextMeasure& measure, size_t i, char32_t ch, gfx::Point origin,
               const text::GlyphMatrix& matrix, gfx::Path& path) const;

 private:
  std::vector<text::ShapedChar> shapes_;
  std::vector<text::ShapedGlyph> glyphs_;
  std::u32string codePoints_;                               // the shaped runs' characters
  std::vector<std::pair<uint32_t, uint32_t>> clusterText_;  // each position's, in codePoints_
};

// The text direction of a style.
text::Direction textDirection(const CCss& css);

// Puts characters [0, n) of a line, laid from left to right in logical order, in their visual
// order: `levels` are their bidirectional levels, `x` their n pen positions and the line's end
// pen at x[n] (unchanged); a character keeps its advance (the distance to the next one's pen).
// Positions of `units` > 1 (a surrogate pair) move as one: `unitOf[k]` is the first position of
// character k, `unitOf[n]` the end.
void reorderLine(std::span<const uint8_t> levels, std::span<const size_t> unitOf,
                 const std::function<double&(size_t)>& x);

// Draws the glyphs of one run in the run's fill colour as glyphs of the font's glyph font at
// the measure's size (`text::Font::fillRun`: in a PDF a Type 3 font of the same outlines, with
// the characters attached), each at its origin, the whole turned by the run's "rotate" about
// `start`. Empties `glyphs`.
void drawGlyphStamps(CSvgChildNode& node, const TextMeasure& measure, const CSvgAttr& attr,
                     const RTextPosition& start, std::vector<PlacedGlyph>& glyphs);

// Laying out characters costs a unit of the page's work for every ten of them (the positions of
// a run are held in memory); the drawing layer charges each glyph drawn, and a glyph drawn as an
// outline path (stroked, painted with a gradient or pattern, too large for a stamp, or of an SVG
// font) by its outline's segments, before the outline is copied into the run's path.
// How many of a run of `count` characters the page's budget lets the layouter lay out; their
// units are spent, and a run costs one at least (an empty one still selects its font). Past the
// budget the rest of it goes too, and the page is cut with the budget's warning.
size_t charactersWithinBudget(CSvgChildNode& node, size_t count);

// A tspan keeps an attribute set of its own (about a kilobyte) as long as its text is laid out,
// so it costs a unit of the page's work, and one more for every kHeldBytesPerUnit bytes of its
// attributes and of what it inherits (a long font family is copied into every tspan). Paid
// before the set is made; false when the budget cannot pay it all: the tspan is not read, and
// the page is cut with the budget's warning.
constexpr size_t kHeldBytesPerUnit = 64;
bool chargeTspan(CSvgChildNode& node, const CSvgAttr::AttrList& attrs, const CSvgAttr& parent);
// False, logging the cut once under the kind of `child`, when the page's budget is spent: a
// layouter stops reading the text's children there.
bool textBudgetLeft(CSvgChildNode& node, const XmlNode& child);

class CTextChildNode2 {
 public:
  explicit CTextChildNode2(bool isInkscape);
  ~CTextChildNode2();
  CTextChildNode2(const CTextChildNode2&) = delete;
  CTextChildNode2& operator=(const CTextChildNode2&) = delete;

  // Lays out and draws the whole element under `attr`, the element's attribute set (whose
  // transform the graphics already has).
  void addPath(CSvgChildNode& svgChildNode, const XmlNode& textNode, CSvgAttr& attr);

  // Chooses the font of a run: the block's SVG font of the family, else a system font.
  void SetTextFontDC(CSvgAttr* attr);

  // Every drawn position, in drawing order, after its anchor shift (for tests).
  const std::vector<RTextPosition>& drawnPositions() const { return drawn_; }
  double textPathSeido() const { return measure_.P; }

 private:
  void readTextChildren(const XmlNode& node, CSvgAttr& attr);
  void tspan(const XmlNode& node, CSvgAttr& parentAttr);
  void rp_text(const std::string& text, CSvgAttr& attr);
  void setAbsPosition();
  void adjustLength(const CSvgAttr& attr);
  void adjustLengthTspan(size_t from, size_t to, double length, EnumLengthAdjust adjust);
  void adjustRange(size_t from, size_t to, double length, EnumLengthAdjust adjust);
  double getTextWidth(size_t from, size_t to) const;
  bool isVertical() const;
  static text::GlyphMatrix glyphMatrix(const CCss& css, double theta);
  static gfx::Point glyphOrigin(const RTextPosition& position, const CCss& css, double theta);
  void getStrPath(size_t index, const RTextPosition& position, const CCss& css, double theta,
                  gfx::Path& path);
  bool canStamp(const CSvgAttr& attr) const;
  void placeGlyph(size_t index, const RTextPosition& position, const CCss& css, double theta,
                  std::vector<PlacedGlyph>& glyphs);
  void drawRun(gfx::Path& path, CSvgAttr& attr, const RTextPosition& start);
  // The area, in the text's coordinates before any "rotate", that glyphs must touch to be seen;
  // nullopt when every glyph is drawn (a clip path being collected, an unbounded target).
  std::optional<gfx::Rect> visibleArea(const CSvgAttr& attr) const;
  // True when glyphs of the measure's size may be stamped within `visible`.
  bool stampFits(const std::optional<gfx::Rect>& visible) const;
  // False when the glyph at `index`, placed at `position`, lies wholly outside `visible`
  // (a box around its origin that any glyph of the font size fits in).
  bool glyphMayShow(const std::optional<gfx::Rect>& visible, const gfx::Matrix& turn,
                    const RTextPosition& position, const CCss& css) const;
  void setPositionCount(size_t count);
  // The code point drawn at a UTF-16 index; 0 for the low half of a surrogate pair.
  char32_t codePointAt(size_t index) const;
  double charAdvance(size_t index) const;

  bool isInkscape;
  CSvgChildNode* mySvgChildNode = nullptr;
  CSvgAttr* elementAttr_ = nullptr;
  std::u16string nowText;
  std::vector<RTextPosition> textPositions;
  TextMeasure measure_;
  CNodeFont* customFont = nullptr;
  bool isCustomFont = false;
  double customFontSize = 0;
  std::vector<std::unique_ptr<CSvgAttr>> tspanAttrs_;
  int tspanDepth_ = 0;
  size_t drawnGlyphs_ = 0;  // by this element, against kMaxGlyphsPerText
  TextShapes shapes_;
  // Puts a horizontal line that holds right-to-left text in its visual order.
  void reorderBidi();
  std::vector<RTextPosition> drawn_;
};

// Spaces as text layout counts them: tab, line feed, carriage return and em space become a
// space; each run of spaces becomes one; a leading space goes when `before` ends with one;
// a text that is then one space becomes empty.
std::u16string collapseTextSpaces(std::u16string text, const std::u16string& before);

}  // namespace vy
