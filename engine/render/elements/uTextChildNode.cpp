#include "uTextChildNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

#include "Codepage.h"
#include "GfxLog.h"
#include "Matrix.h"
#include "uLog.h"
#include "uNodeFont.h"
#include "uStrUtils.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CTextChildNode2";
// Font sizes beyond 100 m are cut there, so point sizes stay within integers.
constexpr double kLargestFontSize = 1e6;
// How far a vertical column's glyph origin lies left of the column's centre, in ems.
constexpr double kColumnShift = 0.37;
constexpr int64_t kCharactersPerUnit = 10;
// Glyphs one text element draws at most, whatever the page's budget: a recording of more stamps
// than this grows past what the drawing library replays well. Past it the page is cut.
constexpr size_t kMaxGlyphsPerText = 100'000;
// Any glyph lies within this many ems (times the horizontal stretch) of its origin.
constexpr double kGlyphReach = 2;
// Glyphs larger than this (in the text's units), or than the whole visible area, are drawn as
// outlines, not from stamps: the drawing library's PDF output of such a stamp, recorded at that
// size, exhausts memory or fails an assertion.
constexpr double kLargestStampEm = 5000;
// A run's stamps are recorded at their places in the text's coordinates, and the drawing
// library keeps recorded coordinates in 24.8 fixed point: beyond 2^23 they wrap round and its
// replay fails an assertion. Glyph origins stay within this, which leaves room for the largest
// font size's glyphs; a glyph past it cuts the page.
constexpr double kRecordingReach = 4'000'000;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  for (char32_t c : text::toCodePoints(utf8)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string toUtf8(char32_t c) {
  std::string s;
  appendUtf8(s, c);
  return s;
}

}  // namespace

std::u16string collapseTextSpaces(std::u16string text, const std::u16string& before) {
  for (char16_t& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u2003') c = u' ';
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (!(c == u' ' && !out.empty() && out.back() == u' ')) out.push_back(c);
  if (!out.empty() && out.front() == u' ' && !before.empty() && before.back() == u' ')
    out.erase(0, 1);
  if (out == u" ") out.clear();
  return out;
}

// ---------------------------------------------------------------------------------------------
// Measuring

bool TextMeasure::select(const CCss& css, double smallSizeFactor, const char* location) {
  const double size = std::min(css.fontSize, kLargestFontSize);
  P = size < 100 ? smallSizeFactor : 1;
  const int points = size > 0 ? static_cast<int>(std::floor(size * 0.75 * P)) : 0;
  log.info(location, "font-size", vstr(points));
  emPixels = text::emPixelsForPoints(points);
  font = text::Font::select({css.font_family, css.font_weight == FONT_WEIGHT_BOLD,
                             css.font_style == FONT_STYLE_ITALIC, css.writing_mode == WRITING_TB});
  return emPixels > 0;
}

double TextMeasure::advance(char32_t ch) const {
  if (!font || emPixels <= 0) return 0;
  return font->advance(ch, emPixels) / P;
}

// ---------------------------------------------------------------------------------------------
// Shaping and visual order

text::Direction textDirection(const CCss& css) {
  return css.textDirection == TEXT_DIRECTION_RTL   ? text::Direction::RightToLeft
         : css.textDirection == TEXT_DIRECTION_LTR ? text::Direction::LeftToRight
                                                   : text::Direction::Auto;
}

void TextShapes::clear() {
  shapes_.clear();
  glyphs_.clear();
  codePoints_.clear();
  clusterText_.clear();
}

void TextShapes::addUnshaped(size_t count) {
  shapes_.resize(shapes_.size() + count);
  clusterText_.resize(clusterText_.size() + count);
}

void TextShapes::addRun(const TextMeasure& measure, std::u32string_view run, const CCss& css,
                        bool utf16, const char* location) {
  auto addPlain = [&] {
    size_t units = run.size();
    if (utf16)
      for (char32_t c : run) units += c >= 0x10000;
    addUnshaped(units);
  };
  if (!measure.font) return addPlain();
  text::Shaping shaping = text::shapeText(*measure.font, run, textDirection(css));
  // All in the run's font, one glyph a character: the layouter's own measures, as unshaped.
  if (shaping.glyphs.empty() && shaping.missing.empty() &&
      std::all_of(shaping.chars.begin(), shaping.chars.end(),
                  [&](const text::ShapedChar& c) { return c.font == measure.font.get(); }))
    return addPlain();
  const auto glyphBase = static_cast<uint32_t>(glyphs_.size());
  const auto textBase = static_cast<uint32_t>(codePoints_.size());
  codePoints_ += run;
  glyphs_.insert(glyphs_.end(), shaping.glyphs.begin(), shaping.glyphs.end());
  for (size_t k = 0; k < run.size(); ++k) {
    text::ShapedChar c = shaping.chars[k];
    c.glyphBegin += glyphBase;
    c.glyphEnd += glyphBase;
    shapes_.push_back(c);
    clusterText_.push_back(
        {textBase + uint32_t(k), textBase + uint32_t(text::clusterEnd(shaping.chars, k))});
    if (utf16 && run[k] >= 0x10000) addUnshaped(1);
  }
  if (shaping.missing.empty()) return;
  std::string names;
  for (char32_t c : shaping.missing) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    if (!names.empty()) names += ", ";
    names += code;
  }
  const std::string line = "characters " + names + " in font-family \"" + css.font_family +
                           "\" are in no installed font: left out";
  log.warn(location, "text.no installed font has the characters.", line);
  gfx::note(line);
}

std::optional<double> TextShapes::advance(const TextMeasure& measure, size_t i, char32_t ch) const {
  if (i >= shapes_.size()) return std::nullopt;
  const text::ShapedChar& c = shapes_[i];
  if (c.joined || c.missing) return 0.0;
  if (measure.emPixels <= 0) return std::nullopt;
  if (c.shaped) return double(std::lround(c.advanceEm * measure.emPixels)) / measure.P;
  if (c.font && c.font != measure.font.get())
    return c.font->advance(ch, measure.emPixels) / measure.P;
  return std::nullopt;
}

namespace {

// A glyph's offset (x, y ems, y down) from its pen under a glyph matrix, at `em`.
gfx::Point offsetPoint(gfx::Point origin, const text::ShapedGlyph& g, const text::GlyphMatrix& m,
                       double em) {
  return {origin.x + em * (m.m11 * g.x - m.m21 * g.y), origin.y + em * (m.m22 * g.y - m.m12 * g.x)};
}

}  // namespace

bool TextShapes::place(const TextMeasure& measure, size_t i, char32_t ch, gfx::Point origin,
                       const text::GlyphMatrix& matrix, std::vector<PlacedGlyph>& glyphs) const {
  if (i >= shapes_.size()) return false;
  const text::ShapedChar& c = shapes_[i];
  if (c.joined || c.missing) return true;
  if (!c.shaped) {
    if (!c.font || c.font == measure.font.get()) return false;
    glyphs.push_back({ch, origin, matrix, c.font, 0, {}});
    return true;
  }
  const double em = measure.emPixels / measure.P;
  const auto [begin, end] = clusterText_[i];
  std::u32string_view cluster(codePoints_.data() + begin, end - begin);
  for (uint32_t k = c.glyphBegin; k < c.glyphEnd; ++k) {
    const text::ShapedGlyph& g = glyphs_[k];
    glyphs.push_back({ch, offsetPoint(origin, g, matrix, em), matrix, g.font, g.glyph,
                      k == c.glyphBegin ? cluster : std::u32string_view{}});
  }
  return true;
}

bool TextShapes::outline(const TextMeasure& measure, size_t i, char32_t ch, gfx::Point origin,
                         const text::GlyphMatrix& matrix, gfx::Path& path) const {
  if (i >= shapes_.size()) return false;
  const text::ShapedChar& c = shapes_[i];
  if (c.joined || c.missing) return true;
  const double em = measure.emPixels / measure.P;
  if (!c.shaped) {
    if (!c.font || c.font == measure.font.get()) return false;
    c.font->appendOutline(ch, em, matrix, origin, path);
    return true;
  }
  for (uint32_t k = c.glyphBegin; k < c.glyphEnd; ++k) {
    const text::ShapedGlyph& g = glyphs_[k];
    g.font->appendGlyphOutline(g.glyph, em, matrix, offsetPoint(origin, g, matrix, em), path);
  }
  return true;
}

void reorderLine(std::span<const uint8_t> levels, std::span<const size_t> unitOf,
                 const std::function<double&(size_t)>& x) {
  const size_t n = levels.size();
  if (n == 0 || unitOf.size() != n + 1) return;
  const size_t first = unitOf[0];
  std::vector<double> old(unitOf[n] - first + 1);
  for (size_t u = first; u <= unitOf[n]; ++u) old[u - first] = x(u);
  double pen = old[0];
  for (size_t k : text::visualOrder(levels)) {
    const double start = old[unitOf[k] - first];
    const double delta = pen - start;
    for (size_t u = unitOf[k]; u < unitOf[k + 1]; ++u) x(u) = old[u - first] + delta;
    pen += old[unitOf[k + 1] - first] - start;
  }
}

// ---------------------------------------------------------------------------------------------
// The layouter

CTextChildNode2::CTextChildNode2(bool inkscape) : isInkscape(inkscape) {}
CTextChildNode2::~CTextChildNode2() = default;

void CTextChildNode2::setPositionCount(size_t count) { textPositions.resize(count); }

char32_t CTextChildNode2::codePointAt(size_t i) const {
  const char16_t c = nowText[i];
  if (isHighSurrogate(c)) {
    if (i + 1 < nowText.size() && isLowSurrogate(nowText[i + 1]))
      return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (nowText[i + 1] - 0xDC00);
    return 0xFFFD;
  }
  if (isLowSurrogate(c)) return i > 0 && isHighSurrogate(nowText[i - 1]) ? 0 : 0xFFFD;
  return c;
}

double CTextChildNode2::charAdvance(size_t index) const {
  const char32_t ch = codePointAt(index);
  if (ch == 0) return 0;
  if (std::optional<double> shaped = shapes_.advance(measure_, index, ch)) return *shaped;
  if (isCustomFont && customFont) {
    if (!(customFontSize > 0)) return 0;
    if (std::optional<double> a = customFont->advance(toUtf8(ch)))
      return *a * customFontSize / customFont->unitsPerEm();
  }
  return measure_.advance(ch);
}

bool CTextChildNode2::isVertical() const {
  const CSvgAttr* a = textPositions.empty() ? nullptr : textPositions[0].attr;
  return a && a->css.writing_mode == WRITING_TB;
}

void CTextChildNode2::addPath(CSvgChildNode& svgChildNode, const XmlNode& textNode,
                              CSvgAttr& attr) {
  if (log.isTrace) log.start(kLocation, "addPath.");
  mySvgChildNode = &svgChildNode;
  elementAttr_ = &attr;
  drawnGlyphs_ = 0;
  nowText.clear();
  shapes_.clear();
  textPositions.assign(1, RTextPosition{});
  textPositions[0].attr = &attr;
  if (!attr.css.x.empty()) textPositions[0].x = attr.css.getX(0);
  if (!attr.css.y.empty()) textPositions[0].y = attr.css.getY(0);
  readTextChildren(textNode, attr);
  if (attr.css.textLength > 0) adjustLength(attr);
  setAbsPosition();
  if (log.isTrace) log.fin(kLocation, "addPath.");
}

void CTextChildNode2::readTextChildren(const XmlNode& node, CSvgAttr& attr) {
  const bool kept = attr.css.isRefXY;
  attr.css.isRefXY = true;
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    if (!textBudgetLeft(*mySvgChildNode, child)) break;
    if (child.nodeType() == XmlNodeType::Text) {
      SetTextFontDC(&attr);
      rp_text(child.nodeValue(), attr);
      // Absolute positions apply to the first run that follows them only.
      attr.css.x.clear();
      attr.css.y.clear();
    } else if (child.nodeType() == XmlNodeType::Element && child.nodeName() == "tspan") {
      tspan(child, attr);
    }
  }
  attr.css.isRefXY = kept;
}

void CTextChildNode2::tspan(const XmlNode& node, CSvgAttr& parentAttr) {
  // Nesting is capped as the drawing node caps it: each level is a frame of the stack.
  if (tspanDepth_ >= CSvgChildNode::maxDepth) {
    log.warn(kLocation, "tspan.nested too deep.");
    return;
  }
  if (log.isTrace) log.start(kLocation, "tspan.");
  if (mySvgChildNode->query) mySvgChildNode->applyQuery(node);
  const CSvgAttr::AttrList attrs = attributeList(node);
  if (!chargeTspan(*mySvgChildNode, attrs, parentAttr)) return;
  const size_t attrIndex = tspanAttrs_.size();
  tspanAttrs_.push_back(std::make_unique<CSvgAttr>(parentAttr, mySvgChildNode));
  CSvgAttr& tattr = *tspanAttrs_.back();
  tattr.css.textLength = 0;
  tattr.readAttrs(attrs);
  const bool hasLength = tattr.css.textLength > 0;

  size_t from = textPositions.size() - 1;
  textPositions[from].changeFont = true;
  textPositions[from].attr = &tattr;

  const bool inkscapeLine = mySvgChildNode->getSvgEditor() == SVG_EDITOR_INKSCAPE &&
                            node.getAttribute("sodipodi:role") == "line" && from >= 1;
  if (inkscapeLine) {
    // Each line is a chunk of its own (anchored on its own), one line step after the
    // previous one unless it gives its own position.
    const RTextPosition lineStart = textPositions[0];
    const RTextPosition pen = textPositions[from];
    const double step = parentAttr.css.fontSize * parentAttr.css.sodipodi_linespacing;
    setAbsPosition();
    from = 0;
    RTextPosition& start = textPositions[0];
    if (parentAttr.css.writing_mode == WRITING_TB) {
      start.x = tattr.css.x.empty() ? pen.x - step : tattr.css.getX(0);
      start.y = tattr.css.y.empty() ? lineStart.y : tattr.css.getY(0);
    } else {
      start.x = tattr.css.x.empty() ? lineStart.x : tattr.css.getX(0);
      start.y = tattr.css.y.empty() ? pen.y + step : tattr.css.getY(0);
    }
  } else {
    if (!tattr.css.x.empty()) {
      setAbsPosition();
      from = 0;
      textPositions[0].x = tattr.css.getX(0);
    }
    if (!tattr.css.y.empty()) textPositions[from].y = tattr.css.getY(0);
  }

  const size_t drawsBefore = drawn_.size();
  ++tspanDepth_;
  readTextChildren(node, tattr);
  --tspanDepth_;
  // A nested tspan that started a chunk drew this tspan's first characters already.
  if (drawn_.size() != drawsBefore) from = 0;
  const size_t pen = textPositions.size() - 1;
  textPositions[pen].changeFont = true;
  textPositions[pen].attr = &parentAttr;
  if (hasLength) adjustLengthTspan(from, pen, tattr.css.textLength, tattr.css.lengthAdjust);
  // A tspan that laid out and drew nothing leaves no position pointing at its set, nor at those
  // of the tspans within it: they go now rather than with the whole text.
  if (pen == from && drawn_.size() == drawsBefore) tspanAttrs_.resize(attrIndex);
  if (log.isTrace) log.fin(kLocation, "tspan.");
}

size_t charactersWithinBudget(CSvgChildNode& node, size_t count) {
  const int64_t left = std::max<int64_t>(node.workLeft(), 0);
  const int64_t units = std::max<int64_t>(
      1, static_cast<int64_t>((count + kCharactersPerUnit - 1) / kCharactersPerUnit));
  if (units <= left) {
    node.spendWork("text", units);
    return count;
  }
  node.spendWork("text", left);
  node.spendWork("text", 0);  // the budget is spent: logs the cut as text's
  return static_cast<size_t>(left * kCharactersPerUnit);
}

bool chargeTspan(CSvgChildNode& node, const CSvgAttr::AttrList& attrs, const CSvgAttr& parent) {
  size_t held = CCss::inheritedBytes(parent.css);
  for (const auto& [name, value] : attrs) held += name.size() + value.size();
  return node.spendWork("tspan", static_cast<int64_t>(1 + held / kHeldBytesPerUnit));
}

bool textBudgetLeft(CSvgChildNode& node, const XmlNode& child) {
  if (node.workLeft() > 0) return true;
  const std::string name = child.nodeType() == XmlNodeType::Element ? child.nodeName() : "";
  node.spendWork(name == "tspan"                        ? "tspan"
                 : name == "tbreak" || name == "tBreak" ? "tbreak"
                                                        : "text",
                 0);
  return false;
}

void CTextChildNode2::rp_text(const std::string& utf8, CSvgAttr& attr) {
  if (log.isTrace) log.start(kLocation, "rp_text.", utf8);
  std::u16string text = collapseTextSpaces(toUtf16(utf8), nowText);
  // Characters past the page's work budget are not laid out: the run is cut there.
  size_t keep = charactersWithinBudget(*mySvgChildNode, text.size());
  if (keep < text.size()) {
    // Never half of a surrogate pair.
    if (keep > 0 && isHighSurrogate(text[keep - 1])) --keep;
    text.resize(keep);
  }
  const size_t c = textPositions.size();
  const size_t N = text.size();
  nowText += text;
  setPositionCount(c + N);
  if (attr.css.writing_mode != WRITING_TB && !isCustomFont) {
    std::u32string run;
    for (size_t i = 0; i < N; ++i) {
      const char16_t u = text[i];
      if (isHighSurrogate(u) && i + 1 < N && isLowSurrogate(text[i + 1])) {
        run.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
        ++i;
      } else {
        run.push_back(isHighSurrogate(u) || isLowSurrogate(u) ? 0xFFFD : u);
      }
    }
    shapes_.addRun(measure_, run, attr.css, true, kLocation);
  } else {
    shapes_.addUnshaped(N);
  }
  if (N == 0) {
    if (log.isTrace) log.fin(kLocation, "rp_text.empty");
    return;
  }
  const CCss& s = attr.css;
  // Character k (1-based within the run) sits at index c - 2 + k; the new pen is c + N - 1.
  auto at = [&](size_t k) -> RTextPosition& { return textPositions[c - 2 + k]; };
  at(1).x += s.getDx(0);
  at(1).y += s.getDy(0);

  if (s.writing_mode != WRITING_TB) {
    const size_t X = std::min(s.x.size(), N + 1);
    for (size_t i = 0; i < X; ++i) at(i + 1).x = s.getX(i);
    // A character inside a cluster, or left out, takes no spacing.
    for (size_t k = std::max<size_t>(X, 1); k <= N; ++k)
      at(k + 1).x = at(k).x + charAdvance(c - 2 + k) * s.font_strech +
                    (shapes_.isSilent(c - 2 + k) ? 0 : s.letter_spacing) + s.getDx(k);
    const size_t Y = std::min(s.y.size(), N);
    for (size_t i = 0; i < Y; ++i) at(i + 1).y = s.getY(i);
    for (size_t k = std::max<size_t>(Y, 1); k <= N; ++k) at(k + 1).y = at(k).y;
  } else {
    std::vector<bool> fixedX(N + 2, false), fixedY(N + 2, false);
    const size_t X = std::min(s.x.size(), N + 1);
    const size_t Y = std::min(s.y.size(), N + 1);
    if (!isInkscape) {
      for (size_t i = 1; i < X; ++i) {
        at(i + 1).x = s.getX(i);
        fixedX[i + 1] = true;
      }
      for (size_t i = 1; i < Y; ++i) {
        at(i + 1).y = s.getY(i);
        fixedY[i + 1] = true;
      }
    } else {
      // Inkscape's vertical text keeps the lists the other way round.
      for (size_t i = 0; i < std::min(Y, N); ++i) {
        at(i + 1).x = s.getY(i);
        fixedX[i + 1] = true;
      }
      for (size_t i = 0; i < std::min(X, N); ++i) {
        at(i + 1).y = s.getX(i);
        fixedY[i + 1] = true;
      }
    }
    for (size_t k = 1; k <= N; ++k) {
      // Letter spacing follows each character down the column, once for a surrogate pair.
      const double w =
          charAdvance(c - 2 + k) + (codePointAt(c - 2 + k) != 0 ? s.letter_spacing : 0);
      if (!fixedX[k + 1]) at(k + 1).x = at(k).x;
      if (!fixedY[k + 1]) at(k + 1).y = at(k).y + w;
      at(k).angle = static_cast<float>(90 + s.Rotate);
    }
  }
  if (log.isTrace) log.fin(kLocation, "rp_text.");
}

void CTextChildNode2::SetTextFontDC(CSvgAttr* attr) {
  if (!attr) {
    if (log.isTrace) log.trace(kLocation, "SetTextFontDC.attr is null.");
    return;
  }
  const CCss& s = attr->css;
  if (CNodeFont* font = mySvgChildNode ? mySvgChildNode->getFont(s.font_family) : nullptr) {
    customFont = font;
    isCustomFont = true;
    customFontSize = s.fontSize;
    // Characters without an advance of their own are measured with a system font.
    if (!measure_.font) measure_.select(s);
    return;
  }
  customFont = nullptr;
  isCustomFont = false;
  measure_.select(s);
}

double CTextChildNode2::getTextWidth(size_t from, size_t to) const {
  if (from > to || to >= textPositions.size()) return 0;
  return isVertical() ? textPositions[to].y - textPositions[from].y
                      : textPositions[to].x - textPositions[from].x;
}

void CTextChildNode2::adjustLength(const CSvgAttr& attr) {
  if (log.isTrace) log.start(kLocation, "adjustLength.");
  adjustRange(0, textPositions.size() - 1, attr.css.textLength, attr.css.lengthAdjust);
  if (log.isTrace) log.fin(kLocation, "adjustLength.");
}

void CTextChildNode2::adjustLengthTspan(size_t from, size_t to, double length,
                                        EnumLengthAdjust adjust) {
  if (log.isTrace) log.start(kLocation, "adjustLengthTspan.");
  adjustRange(from, to, length, adjust);
  if (log.isTrace) log.fin(kLocation, "adjustLengthTspan.");
}

// Positions from .. to - 1 are characters, `to` their pen; lengths run along the writing
// direction.
void CTextChildNode2::adjustRange(size_t from, size_t to, double length, EnumLengthAdjust adjust) {
  if (to >= textPositions.size() || from >= to) return;
  const double w = getTextWidth(from, to);
  if (!(w > 0) || !(length > 0)) return;
  const bool vertical = isVertical();
  auto coord = [&](size_t i) -> double& {
    return vertical ? textPositions[i].y : textPositions[i].x;
  };
  if (adjust == ADJUST_SPACING) {
    const size_t gaps = to - from - 1;
    if (gaps < 1) return;
    const double e = (length - w) / double(gaps);
    for (size_t j = 1; j <= gaps; ++j) coord(from + j) += double(j) * e;
    coord(to) += double(gaps) * e;
    return;
  }
  const double ratio = length / w;
  if (!vertical) {
    // A set that stands at several positions (a parent's, back after a tspan) is stretched once.
    std::set<CSvgAttr*> stretched;
    for (size_t i = from; i < to; ++i) {
      CSvgAttr* a = textPositions[i].attr;
      if (a && stretched.insert(a).second) a->css.font_strech *= ratio;
    }
  }
  // Every gap, the pen's too, grows by the ratio, so the laid length is the one asked for.
  double previousOld = coord(from);
  for (size_t i = from + 1; i <= to; ++i) {
    const double old = coord(i);
    coord(i) = coord(i - 1) + (old - previousOld) * ratio;
    previousOld = old;
  }
}

void CTextChildNode2::drawRun(gfx::Path& path, CSvgAttr& attr, const RTextPosition& start) {
  if (!path.isEmpty()) {
    gfx::Matrix matrix;
    if (attr.css.Rotate != 0) matrix.rotateAt(attr.css.Rotate, {start.x, start.y});
    if (path.transform(matrix)) mySvgChildNode->writePath(path, attr);
  }
  path = gfx::Path(gfx::FillMode::Winding);
}

text::GlyphMatrix CTextChildNode2::glyphMatrix(const CCss& css, double theta) {
  const double radians = theta / 180.0 * std::numbers::pi;
  return {std::cos(radians) * css.font_strech, -std::sin(radians), std::sin(radians),
          std::cos(radians)};
}

gfx::Point CTextChildNode2::glyphOrigin(const RTextPosition& position, const CCss& css,
                                        double theta) {
  gfx::Point origin{position.x, position.y};
  // A vertical column is centred on its x.
  if (theta != 0) origin.x -= kColumnShift * css.fontSize;
  return origin;
}

void CTextChildNode2::getStrPath(size_t index, const RTextPosition& position, const CCss& css,
                                 double theta, gfx::Path& path) {
  const char32_t ch = codePointAt(index);
  if (ch == 0 || !(css.fontSize > 0)) return;
  const text::GlyphMatrix m = glyphMatrix(css, theta);
  const gfx::Point origin = glyphOrigin(position, css, theta);
  if (!isCustomFont && shapes_.outline(measure_, index, ch, origin, m, path)) return;
  if (isCustomFont && customFont) {
    customFont->appendGlyph(toUtf8(ch), css.fontSize, m, origin, path);
  } else if (measure_.font && measure_.emPixels > 0) {
    measure_.font->appendOutline(ch, measure_.emPixels / measure_.P, m, origin, path);
  }
}

// A run in a system font, filled in one colour and not stroked, is drawn as glyphs of the
// font's glyph font, so that a PDF holds each glyph's outline once and keeps the characters.
bool CTextChildNode2::canStamp(const CSvgAttr& attr) const {
  return !isCustomFont && measure_.font && measure_.emPixels > 0 && attr.css.fontSize > 0 &&
         mySvgChildNode->canStampFill(attr);
}

void CTextChildNode2::placeGlyph(size_t index, const RTextPosition& position, const CCss& css,
                                 double theta, std::vector<PlacedGlyph>& glyphs) {
  const char32_t ch = codePointAt(index);
  if (ch == 0) return;
  const gfx::Point origin = glyphOrigin(position, css, theta);
  const text::GlyphMatrix m = glyphMatrix(css, theta);
  if (shapes_.isPlain(index) || !shapes_.place(measure_, index, ch, origin, m, glyphs))
    glyphs.push_back({ch, origin, m});
}

namespace {

// A horizontal line laid right to left goes out from left to right, a cluster at a time (its
// characters still in their order), as readers of a PDF expect text of either direction: they
// put it back in its logical order themselves.
void putInVisualOrder(std::vector<text::Font::PlacedChar>& chars) {
  bool ascending = true;
  for (size_t i = 0; i < chars.size(); ++i) {
    const text::GlyphMatrix& m = chars[i].matrix;
    if (m.m12 != 0 || m.m21 != 0) return;  // turned: vertical text keeps its order
    if (i > 0 && chars[i].origin.x < chars[i - 1].origin.x) ascending = false;
  }
  if (ascending) return;
  // Clusters: a glyph with characters of its own and the glyphs without any after it.
  std::vector<std::pair<size_t, size_t>> clusters;
  for (size_t i = 0; i < chars.size(); ++i) {
    const bool continues = chars[i].glyph != 0 && chars[i].text.empty() && !clusters.empty();
    if (continues) clusters.back().second = i + 1;
    else clusters.emplace_back(i, i + 1);
  }
  std::stable_sort(clusters.begin(), clusters.end(), [&](const auto& a, const auto& b) {
    return chars[a.first].origin.x < chars[b.first].origin.x;
  });
  std::vector<text::Font::PlacedChar> sorted;
  sorted.reserve(chars.size());
  for (const auto& [from, to] : clusters)
    sorted.insert(sorted.end(), chars.begin() + from, chars.begin() + to);
  chars = std::move(sorted);
}

}  // namespace

void drawGlyphStamps(CSvgChildNode& node, const TextMeasure& measure, const CSvgAttr& attr,
                     const RTextPosition& start, std::vector<PlacedGlyph>& glyphs) {
  gfx::Graphics& g = *node.graphics();
  std::vector<text::Font::PlacedChar> chars;
  chars.reserve(glyphs.size());
  for (const PlacedGlyph& glyph : glyphs)
    chars.push_back({glyph.ch, glyph.origin, glyph.matrix, glyph.font, glyph.glyph, glyph.text});
  glyphs.clear();
  if (chars.empty()) return;
  putInVisualOrder(chars);
  const gfx::Graphics::StateToken state = g.save();
  gfx::Matrix turn;
  // A turn the graphics refuses, or glyphs beyond its reach, leave the run undrawn: it would
  // show unturned, or pinned to the page's edge.
  bool placed = attr.css.Rotate == 0 ||
                (turn.rotateAt(attr.css.Rotate, {start.x, start.y}) && g.multiplyTransform(turn));
  if (placed) {
    const double em = kGlyphReach * measure.emPixels / measure.P;
    double left = chars[0].origin.x, right = left, top = chars[0].origin.y, bottom = top;
    for (const text::Font::PlacedChar& c : chars) {
      left = std::min(left, c.origin.x);
      right = std::max(right, c.origin.x);
      top = std::min(top, c.origin.y);
      bottom = std::max(bottom, c.origin.y);
    }
    placed = node.reaches({left - em, top - em, right - left + 2 * em, bottom - top + 2 * em});
  }
  if (placed)
    measure.font->fillRun(g, measure.emPixels / measure.P, chars, gfx::Color{attr.css.fill.argb()});
  g.restore(state);
}

bool CTextChildNode2::stampFits(const std::optional<gfx::Rect>& visible) const {
  const double em = measure_.emPixels / measure_.P;
  return em <= kLargestStampEm && (!visible || em <= std::max(visible->width, visible->height));
}

std::optional<gfx::Rect> CTextChildNode2::visibleArea(const CSvgAttr& attr) const {
  gfx::Graphics* g = mySvgChildNode->graphics();
  if (!g || mySvgChildNode->collectsClip(attr)) return std::nullopt;
  return g->visibleBounds();
}

bool CTextChildNode2::glyphMayShow(const std::optional<gfx::Rect>& visible, const gfx::Matrix& turn,
                                   const RTextPosition& position, const CCss& css) const {
  if (!visible) return true;
  const double em = std::max({css.fontSize, measure_.emPixels / measure_.P, customFontSize});
  const double reach = kGlyphReach * em * std::max(1.0, std::abs(css.font_strech));
  const gfx::Point p = turn.transform({position.x, position.y});
  // Not finite (no reach to compare with): drawn, and refused later where it must be.
  if (!std::isfinite(reach) || !gfx::isFinite(p)) return true;
  return p.x + reach >= visible->x && p.x - reach <= visible->right() &&
         p.y + reach >= visible->y && p.y - reach <= visible->bottom();
}

void CTextChildNode2::reorderBidi() {
  const text::Direction direction = textDirection(textPositions[0].attr->css);
  // Right-to-left characters all lie above U+0590 (surrogates too: they are looked at below).
  if (direction != text::Direction::RightToLeft &&
      std::none_of(nowText.begin(), nowText.end(), [](char16_t c) { return c >= 0x590; }))
    return;
  const size_t last = textPositions.size() - 1;
  std::u32string chars;
  std::vector<size_t> unitOf;
  for (size_t i = 0; i < last && i < nowText.size(); ++i) {
    const char32_t c = codePointAt(i);
    if (c == 0) continue;  // the second half of a surrogate pair moves with the first
    chars.push_back(c);
    unitOf.push_back(i);
  }
  unitOf.push_back(last);
  if (direction != text::Direction::RightToLeft && !text::hasRightToLeft(chars)) return;
  const std::vector<uint8_t> levels = text::bidiLevels(chars, direction);
  if (std::all_of(levels.begin(), levels.end(), [](uint8_t l) { return l % 2 == 0; })) return;
  reorderLine(levels, unitOf, [&](size_t i) -> double& { return textPositions[i].x; });
}

void CTextChildNode2::setAbsPosition() {
  if (log.isTrace) log.start(kLocation, "setAbsPosition.", vstr(int(textPositions.size())));
  if (textPositions.size() < 2) {
    if (log.isTrace) log.fin(kLocation, "setAbsPosition.nothing");
    return;
  }
  const size_t last = textPositions.size() - 1;
  // The next chunk continues from this one's pen, whatever the anchor does to this one.
  RTextPosition rest = textPositions[last];
  if (!textPositions[0].attr) textPositions[0].attr = elementAttr_;
  CSvgAttr* current = textPositions[0].attr;
  const CCss& first = current->css;
  const bool vertical = first.writing_mode == WRITING_TB;
  const double w = getTextWidth(0, last);
  if (!vertical) reorderBidi();
  // Right-to-left text ("direction: rtl") starts at its right end.
  const bool rightToLeft = !vertical && first.textDirection == TEXT_DIRECTION_RTL;
  const double shift = first.text_anchor == ANCHOR_MIDDLE                 ? -w / 2
                       : (first.text_anchor == ANCHOR_END) != rightToLeft ? -w
                                                                          : 0;
  const double theta = vertical ? 90 : 0;
  textPositions[last].changeFont = true;

  SetTextFontDC(current);
  for (RTextPosition& p : textPositions) (vertical ? p.y : p.x) += shift;

  gfx::Path path(gfx::FillMode::Winding);
  std::vector<PlacedGlyph> glyphs;
  // Glyphs off the page are neither outlined nor stamped; the drawing layer charges those drawn.
  const std::optional<gfx::Rect> visible = visibleArea(*current);
  bool stamping = canStamp(*current) && stampFits(visible);
  auto turnOf = [&](const CSvgAttr& a) {
    gfx::Matrix turn;
    if (a.css.Rotate != 0) turn.rotateAt(a.css.Rotate, {textPositions[0].x, textPositions[0].y});
    return turn;
  };
  gfx::Matrix turn = turnOf(*current);
  bool drawing = true;
  for (size_t i = 0; i < last; ++i) {
    if (drawing && codePointAt(i) != 0 &&
        glyphMayShow(visible, turn, textPositions[i], current->css)) {
      const gfx::Point at = turn.transform({textPositions[i].x, textPositions[i].y});
      // (Not finite: left to the drawing layer, which refuses it.)
      const bool recordable = !gfx::isFinite(at) || (std::abs(at.x) <= kRecordingReach &&
                                                     std::abs(at.y) <= kRecordingReach);
      if (++drawnGlyphs_ > kMaxGlyphsPerText || !recordable) {
        // The rest of the page's budget goes too: the page is cut with the budget's warning.
        mySvgChildNode->spendWork("glyph", mySvgChildNode->workLeft());
        mySvgChildNode->spendWork("glyph", 0);
        drawing = false;
      } else if (stamping) {
        placeGlyph(i, textPositions[i], current->css, theta, glyphs);
      } else {
        getStrPath(i, textPositions[i], current->css, theta, path);
      }
    }
    if (textPositions[i + 1].changeFont) {
      if (stamping) drawGlyphStamps(*mySvgChildNode, measure_, *current, textPositions[0], glyphs);
      else drawRun(path, *current, textPositions[0]);
      if (textPositions[i + 1].attr) current = textPositions[i + 1].attr;
      SetTextFontDC(current);
      stamping = canStamp(*current) && stampFits(visible);
      turn = turnOf(*current);
    }
  }

  CSvgAttr& startAttr = *textPositions[0].attr;
  const double S = startAttr.css.fontSize;
  const RTextPosition& p0 = textPositions[0];
  const RTextPosition& pl = textPositions[last];
  const double thickness = S / 18 + 1 / measure_.P;
  gfx::Path decoration(gfx::FillMode::Winding);
  if (S > 0 && startAttr.css.text_decoration == TEXT_DECORATION_UNDERLINE && !vertical)
    decoration.addRectangle({p0.x, p0.y + S / 30, pl.x - p0.x, thickness});
  if (S > 0 && startAttr.css.text_decoration == TEXT_DECORATION_LINETHROUGH)
    decoration.addRectangle({p0.x, p0.y - S / 2.5, pl.x - p0.x, thickness});
  drawRun(decoration, startAttr, p0);

  drawn_.insert(drawn_.end(), textPositions.begin(), textPositions.end());
  rest.changeFont = false;
  textPositions.assign(1, rest);
  nowText.clear();
  shapes_.clear();
  if (log.isTrace) log.fin(kLocation, "setAbsPosition.");
}

}  // namespace vy
