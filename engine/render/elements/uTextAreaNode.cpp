#include "uTextAreaNode.h"

#include <algorithm>
#include <cmath>

#include "Codepage.h"
#include "Matrix.h"
#include "uLog.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"
#include "uViewerContext.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CTextAreaNode";
// The precision factor of fonts under 10 mm.
constexpr double kSmallSizeFactor = 10;
// How far a vertical column's glyph origin lies left of the column's middle, in ems (as in
// text layout).
constexpr double kColumnShift = 0.37;
// Lengths reach the layout in single precision, so a sum of line heights (or of advances) that
// meets an edge exactly misses it by a few of a float's last bits: comparisons with an edge allow
// this share of the area's extent, well above float rounding and far below a visible length.
constexpr double kEdgeShare = 1e-6;

double edgeTolerance(double extent) { return kEdgeShare * std::max(1.0, std::fabs(extent)); }

// The words an area left out are named by this many characters at most.
constexpr size_t kLeftOutCharacters = 40;

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

bool isControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Letters of a word that a line does not break inside: ASCII letters, and those of the
// alphabets that write words with spaces between them (Hebrew, Arabic, the scripts of India,
// Thai).
bool isWordLetter(char32_t c) {
  return isAsciiLetter(c) || (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) ||
         (c >= 0x0E00 && c <= 0x0EFF);
}

// The height a position gives its line.
double lineHeightOf(const RTextAreaPosition& p) {
  if (!p.attr) return 0;
  return p.attr->css.lineIncrement > 0 ? p.attr->css.lineIncrement : p.attr->css.fontSize;
}

}  // namespace

CTextAreaNode::CTextAreaNode() = default;
CTextAreaNode::~CTextAreaNode() = default;

CBaseLine* CTextAreaNode::newLine() { return &lines_.emplace_back(); }

double CTextAreaNode::charAdvance(char32_t ch) const {
  return isControlCharacter(ch) ? 0 : measure_.advance(ch);
}

void CTextAreaNode::SetTextFontDC(const CSvgAttr& attr) {
  measure_.select(attr.css, kSmallSizeFactor, kLocation);
}

void CTextAreaNode::addPath(CSvgChildNode& svgChildNode, const XmlNode& textAreaNode,
                            CSvgAttr& attr) {
  if (log.isTrace) log.start(kLocation, "addPath.");
  mySvgChildNode = &svgChildNode;
  nowText.clear();
  textPositions.clear();
  lines_.clear();
  tspanAttrs_.clear();
  tspanDepth_ = 0;
  drawn_.clear();
  drawnText_.clear();
  steps_ = 0;
  runBelow_.clear();
  runBelowAt_ = std::u32string::npos;
  shapes_.clear();
  advances_.clear();
  const CCss& s = attr.css;
  if (!(s.fontSize > 0) || !(s.width > 0) || !(s.height > 0) || !std::isfinite(s.width) ||
      !std::isfinite(s.height)) {
    if (log.isTrace) log.fin(kLocation, "addPath.empty area");
    return;
  }
  vertical_ = s.writing_mode == WRITING_TB;
  textAreaLeft = s.getX(0);
  textAreaTop = s.getY(0);
  textAreaWidth = s.width;
  textAreaHeight = s.height;

  beforeBaseLine = newLine();
  beforeBaseLine->x = vertical_ ? textAreaLeft + textAreaWidth : textAreaLeft;
  beforeBaseLine->y = textAreaTop;
  nowBaseLine = newLine();

  RTextAreaPosition start;
  if (vertical_) {
    start.x = textAreaLeft + textAreaWidth - s.fontSize / 2;
    start.y = textAreaTop;
  } else {
    start.x = textAreaLeft;
    start.y = textAreaTop + s.fontSize;
  }
  start.attr = &attr;
  start.baseLine = nowBaseLine;
  textPositions.push_back(start);

  rp(textAreaNode, attr);
  // The last line is closed where it ends: the pen stays after its last character, so the
  // anchor and the decorations see the text's extent.
  closeLine(textPositions.size() - 1);
  setAbsPosition();
  noteLeftOutLines();
  if (log.isTrace) log.fin(kLocation, "addPath.");
}

void CTextAreaNode::rp(const XmlNode& node, CSvgAttr& attr) {
  // The tspans take their own x and y lists only, not the area's: copied, they would send each
  // tspan back to the area's corner.
  const bool kept = attr.css.isRefXY;
  attr.css.isRefXY = true;
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    if (!textBudgetLeft(*mySvgChildNode, child)) break;
    if (child.nodeType() == XmlNodeType::Text) {
      SetTextFontDC(attr);
      rp_text(child.nodeValue(), attr);
    } else if (child.nodeType() == XmlNodeType::Element) {
      const std::string name = child.nodeName();
      if (name == "tspan") {
        tspan(child, attr);
      } else if (name == "tbreak" || name == "tBreak") {
        // Each break holds a line of its own.
        if (!mySvgChildNode->spendWork("tbreak")) break;
        const size_t pen = textPositions.size() - 1;
        lineBreakLR(pen, pen);
      }
    }
  }
  attr.css.isRefXY = kept;
}

void CTextAreaNode::tspan(const XmlNode& node, CSvgAttr& parentAttr) {
  if (tspanDepth_ >= CSvgChildNode::maxDepth) {
    log.warn(kLocation, "tspan.nested too deep.");
    return;
  }
  if (log.isTrace) log.start(kLocation, "tspan.");
  const CSvgAttr::AttrList attrs = attributeList(node);
  if (!chargeTspan(*mySvgChildNode, attrs, parentAttr)) return;
  const size_t attrIndex = tspanAttrs_.size();
  tspanAttrs_.push_back(std::make_unique<CSvgAttr>(parentAttr, mySvgChildNode));
  CSvgAttr& tattr = *tspanAttrs_.back();
  tattr.readAttrs(attrs);
  const size_t pen = textPositions.size() - 1;
  textPositions[pen].changeFont = true;
  textPositions[pen].attr = &tattr;
  if (mySvgChildNode->getSvgEditor() == SVG_EDITOR_INKSCAPE &&
      node.getAttribute("sodipodi:role") == "line" && pen >= 1) {
    // An editor's line starts a line of its own: lines change only by breaking.
    lineBreakLR(pen, pen);
  } else {
    if (!tattr.css.x.empty()) textPositions[pen].x = tattr.css.getX(0);
    if (!tattr.css.y.empty()) textPositions[pen].y = tattr.css.getY(0);
  }
  ++tspanDepth_;
  rp(node, tattr);
  --tspanDepth_;
  RTextAreaPosition& after = textPositions.back();
  after.changeFont = true;
  after.attr = &parentAttr;
  // A tspan that laid out nothing leaves no position pointing at its set, nor at those of the
  // tspans within it: they go now rather than with the whole area.
  if (textPositions.size() - 1 == pen) tspanAttrs_.resize(attrIndex);
  if (log.isTrace) log.fin(kLocation, "tspan.");
}

void CTextAreaNode::rp_text(const std::string& utf8, CSvgAttr& attr) {
  if (log.isTrace) log.start(kLocation, "rp_text.", utf8);
  std::u32string text = text::toCodePoints(utf8);
  // Leading white space goes (every character up to the space); nothing else is normalised.
  size_t lead = 0;
  while (lead < text.size() && text[lead] <= U' ') ++lead;
  text.erase(0, lead);
  // Characters past the page's work budget are not laid out: the run is cut there.
  text.resize(charactersWithinBudget(*mySvgChildNode, text.size()));
  const size_t c = textPositions.size();
  const size_t N = text.size();
  if (N == 0) {
    if (log.isTrace) log.fin(kLocation, "rp_text.empty");
    return;
  }
  const CCss& s = attr.css;
  const size_t pen = c - 1;
  // Character k (1-based within the run) sits at index pen + k - 1; the new pen at pen + N.
  auto at = [&](size_t k) -> RTextAreaPosition& { return textPositions[pen + k - 1]; };
  textPositions[pen].x += s.getDx(0);
  textPositions[pen].y += s.getDy(0);
  const bool below = vertical_ ? textPositions[pen].x < textAreaLeft - edgeTolerance(textAreaWidth)
                               : textPositions[pen].y >
                                     textAreaTop + textAreaHeight + edgeTolerance(textAreaHeight);
  if (below) {
    if (runBelowAt_ == std::u32string::npos) {
      runBelow_ = text;
      runBelowAt_ = nowText.size();
    }
    if (log.isTrace) log.fin(kLocation, "rp_text.below the area");
    return;
  }
  nowText += text;
  textPositions.resize(c + N);
  if (!vertical_) shapes_.addRun(measure_, text, attr.css, false, kLocation);
  else shapes_.addUnshaped(N);
  advances_.resize(nowText.size());

  const double right = textAreaLeft + textAreaWidth;
  const double bottom = textAreaTop + textAreaHeight;
  const double slack = -edgeTolerance(vertical_ ? textAreaHeight : textAreaWidth);
  auto advanceFrom = [&](size_t k, double w) {
    RTextAreaPosition& next = at(k + 1);
    if (vertical_) {
      next.x = at(k).x;
      next.y = at(k).y + w + s.letter_spacing;
    } else {
      // A character inside a cluster, or left out, takes no spacing.
      const size_t index = pen + k - 1;
      advances_[index] =
          w * s.font_strech + (shapes_.isSilent(index) ? 0 : double(s.letter_spacing));
      next.x = at(k).x + advances_[index];
    }
  };
  // The first letter of the run of ASCII letters that ends at the current character (1-based
  // within the run), kept as the loop passes it: finding it again at every letter past the edge
  // would cost a long word's length once per letter.
  size_t wordStart = 1;
  for (size_t k = 1; k <= N; ++k) {
    ++steps_;
    const char32_t ch = text[k - 1];
    // A line never starts inside a cluster.
    if (!isWordLetter(ch) && !shapes_[pen + k - 1].joined) wordStart = k + 1;
    const double w = shapes_.advance(measure_, pen + k - 1, ch).value_or(charAdvance(ch));
    advanceFrom(k, w);
    const bool past = (vertical_ ? bottom - at(k + 1).y : right - at(k + 1).x) < slack;
    if (past && ch != U' ') {
      size_t b = wordStart;
      const size_t first = pen + b - 1;
      // A word that starts its line, or the area, moves letter by letter.
      if (b > k || first <= 1 || textPositions[first].baseLine != textPositions[first - 1].baseLine)
        b = k;
      lineBreakLR(pen + b - 1, pen + k - 1);
      advanceFrom(k, w);
    }
    RTextAreaPosition& next = at(k + 1);
    if (vertical_) next.y += s.getDy(k);
    else next.y = at(k).y + s.getDy(k);
    next.attr = &attr;
    next.baseLine = nowBaseLine;
    nowBaseLine->lastIndex = pen + k - 1;
  }
  // Absolute positions of the second character on, after the breaking.
  const size_t X = std::min(s.x.size(), N + 1);
  const size_t Y = std::min(s.y.size(), N + 1);
  for (size_t i = 1; i < X; ++i) at(i + 1).x = s.getX(i);
  for (size_t i = 1; i < Y; ++i) at(i + 1).y = s.getY(i);
  attr.css.x.clear();
  attr.css.y.clear();
  attr.css.dx.clear();
  attr.css.dy.clear();
  if (log.isTrace) log.fin(kLocation, "rp_text.");
}

void CTextAreaNode::lineBreakLR(size_t first, size_t last) {
  if (log.isTrace) log.trace(kLocation, "lineBreakLR.", vstr(int(first)) + " " + vstr(int(last)));
  CBaseLine* line = newLine();
  // Its positions start here, so closing it scans its own positions only, even when it stays
  // empty.
  line->lastIndex = std::min(first, textPositions.size() - 1);
  if (first <= last && last < textPositions.size()) {
    steps_ += last - first + 1;
    if (vertical_) {
      const double y0 = textPositions[first].y;
      for (size_t i = first; i <= last; ++i) {
        textPositions[i].y = textPositions[i].y - y0 + textAreaTop;
        textPositions[i].baseLine = line;
      }
    } else {
      const double x0 = textPositions[first].x;
      for (size_t i = first; i <= last; ++i) {
        textPositions[i].x = textPositions[i].x - x0 + textAreaLeft;
        textPositions[i].baseLine = line;
      }
    }
  }
  closeLine(first);
  nowBaseLine = line;
}

void CTextAreaNode::closeLine(size_t end) {
  double height = 0;
  for (size_t i = beforeBaseLine->lastIndex; i < end && i < textPositions.size(); ++i, ++steps_)
    if (textPositions[i].baseLine == nowBaseLine)
      height = std::max(height, lineHeightOf(textPositions[i]));
  nowBaseLine->closeAfter(*beforeBaseLine, height, vertical_);
  beforeBaseLine = nowBaseLine;
  nowBaseLine = nullptr;
}

double CTextAreaNode::getTextWidth() const {
  if (textPositions.empty()) return 0;
  const RTextAreaPosition& first = textPositions.front();
  const RTextAreaPosition& pen = textPositions.back();
  return vertical_ ? pen.y - first.y : pen.x - first.x;
}

bool CTextAreaNode::isDrawn(const CBaseLine& line) const {
  if (vertical_) return line.x >= textAreaLeft - edgeTolerance(textAreaWidth);
  return line.y <= textAreaTop + textAreaHeight + edgeTolerance(textAreaHeight);
}

void CTextAreaNode::noteLeftOutLines() {
  // The first character that shows on a line left out, unless a run that started below the
  // area comes before it.
  size_t first = 0;
  auto shows = [](char32_t c) { return c != U' ' && !isControlCharacter(c); };
  while (first < drawnText_.size() && first < runBelowAt_ &&
         !(shows(drawnText_[first]) && drawn_[first].baseLine && !isDrawn(*drawn_[first].baseLine)))
    ++first;
  // Lines meet at a space; white space of any kind is one space, and control characters never
  // reach the log.
  std::u32string rest;
  if (first < drawnText_.size() && first < runBelowAt_) {
    for (size_t i = first; i < drawnText_.size() && rest.size() <= 4 * kLeftOutCharacters; ++i) {
      if (i > first && drawn_[i].baseLine != drawn_[i - 1].baseLine) rest += U' ';
      rest += drawnText_[i];
    }
  } else if (runBelowAt_ != std::u32string::npos) {
    rest = runBelow_;
  }
  std::string words;
  size_t count = 0;
  bool space = false;
  for (char32_t c : rest) {
    if (!shows(c)) {
      space = !words.empty();
      continue;
    }
    if (count == kLeftOutCharacters) {
      words += "...";
      break;
    }
    if (space) words += ' ';
    space = false;
    appendUtf8(words, c);
    ++count;
  }
  if (words.empty()) return;
  log.warn(kLocation, "lines left out: they do not fit the area.", words);
  if (CViewerContext* context = mySvgChildNode->viewerContext())
    context->textAreaLosses.push_back(std::move(words));
}

bool CTextAreaNode::canStamp(const CSvgAttr& attr) const {
  return measure_.font && measure_.emPixels > 0 && attr.css.fontSize > 0 &&
         mySvgChildNode->canStampFill(attr);
}

void CTextAreaNode::drawRun(gfx::Path& path, CSvgAttr& attr, const RTextAreaPosition& start) {
  if (!path.isEmpty()) {
    gfx::Matrix matrix;
    if (attr.css.Rotate != 0) matrix.rotateAt(attr.css.Rotate, {start.x, start.y});
    if (path.transform(matrix)) mySvgChildNode->writePath(path, attr);
  }
  path = gfx::Path(gfx::FillMode::Winding);
}

void CTextAreaNode::orderLines(const CCss& css) {
  const size_t count = std::min(nowText.size(), textPositions.size() - 1);
  const std::u32string_view chars(nowText.data(), count);
  const text::Direction direction = textDirection(css);
  const bool rightToLeft = text::isRightToLeftParagraph(chars, direction);
  if (!rightToLeft && !text::hasRightToLeft(chars)) return;
  const std::vector<uint8_t> levels = text::bidiLevels(
      chars, rightToLeft ? text::Direction::RightToLeft : text::Direction::LeftToRight);
  const double right = textAreaLeft + textAreaWidth;
  std::vector<double> x;
  std::vector<size_t> unitOf;
  for (size_t first = 0; first < count;) {
    const CBaseLine* line = textPositions[first].baseLine;
    size_t end = first + 1;
    while (end < count && textPositions[end].baseLine == line) ++end;
    steps_ += end - first;
    if (line) {
      const size_t n = end - first;
      x.resize(n + 1);
      unitOf.resize(n + 1);
      for (size_t k = 0; k < n; ++k) {
        x[k] = textPositions[first + k].x;
        unitOf[k] = k;
      }
      x[n] = x[n - 1] + advances_[end - 1];
      unitOf[n] = n;
      reorderLine(std::span(levels).subspan(first, n), unitOf,
                  [&](size_t u) -> double& { return x[u]; });
      const double shift = rightToLeft ? right - x[n] : 0;
      for (size_t k = 0; k < n; ++k) textPositions[first + k].x = x[k] + shift;
    }
    first = end;
  }
}

void CTextAreaNode::setAbsPosition() {
  if (log.isTrace) log.start(kLocation, "setAbsPosition.", vstr(int(textPositions.size())));
  if (textPositions.size() < 2) {
    if (log.isTrace) log.fin(kLocation, "setAbsPosition.nothing");
    return;
  }
  const size_t last = textPositions.size() - 1;
  CSvgAttr* current = textPositions[0].attr;
  const double w = getTextWidth();
  if (!vertical_) orderLines(current->css);
  const double shift = current->css.text_anchor == ANCHOR_MIDDLE ? -w / 2
                       : current->css.text_anchor == ANCHOR_END  ? -w
                                                                 : 0;
  for (RTextAreaPosition& p : textPositions) {
    if (!p.baseLine) continue;
    if (vertical_) {
      p.y += shift;
      p.x = p.baseLine->columnMiddle();
    } else {
      p.x += shift;
      p.y = p.baseLine->y;
    }
  }
  textPositions[last].changeFont = true;

  const double theta = vertical_ ? 90 : 0;
  const double radians = theta / 180.0 * std::acos(-1.0);
  SetTextFontDC(*current);
  gfx::Path path(gfx::FillMode::Winding);
  std::vector<PlacedGlyph> glyphs;
  bool stamping = canStamp(*current);
  // The drawing layer charges each glyph drawn (an outline by its segments, before it is
  // copied) and refuses those past the page's work budget.
  for (size_t i = 0; i < last; ++i) {
    const RTextAreaPosition& p = textPositions[i];
    const char32_t ch = nowText[i];
    const CCss& css = current->css;
    const bool shows = p.baseLine && isDrawn(*p.baseLine) && !isControlCharacter(ch) &&
                       css.fontSize > 0 && measure_.font && measure_.emPixels > 0;
    if (shows) {
      const text::GlyphMatrix m{std::cos(radians) * css.font_strech, -std::sin(radians),
                                std::sin(radians), std::cos(radians)};
      gfx::Point origin{p.x, p.y};
      if (vertical_) origin.x -= kColumnShift * css.fontSize;
      if (stamping) {
        if (!shapes_.place(measure_, i, ch, origin, m, glyphs)) glyphs.push_back({ch, origin, m});
      } else if (!shapes_.outline(measure_, i, ch, origin, m, path)) {
        measure_.font->appendOutline(ch, measure_.emPixels / measure_.P, m, origin, path);
      }
    }
    if (textPositions[i + 1].changeFont) {
      if (stamping) drawGlyphStamps(*mySvgChildNode, measure_, *current, textPositions[0], glyphs);
      else drawRun(path, *current, textPositions[0]);
      if (textPositions[i + 1].attr) current = textPositions[i + 1].attr;
      SetTextFontDC(*current);
      stamping = canStamp(*current);
    }
  }

  // Decorations on the first line, from the first position to the pen.
  CSvgAttr& startAttr = *textPositions[0].attr;
  const double S = startAttr.css.fontSize;
  const RTextAreaPosition& p0 = textPositions[0];
  const RTextAreaPosition& pl = textPositions[last];
  const double thickness = S / 18 + 1 / measure_.P;
  gfx::Path decoration(gfx::FillMode::Winding);
  if (S > 0 && p0.baseLine && isDrawn(*p0.baseLine)) {
    const EnumTextDecoration kind = startAttr.css.text_decoration;
    if (vertical_) {
      // Through the middle of the first column, along it.
      if (kind == TEXT_DECORATION_LINETHROUGH && pl.y > p0.y)
        decoration.addRectangle({p0.x - thickness / 2, p0.y, thickness, pl.y - p0.y});
    } else if (pl.x > p0.x) {
      if (kind == TEXT_DECORATION_UNDERLINE)
        decoration.addRectangle({p0.x, p0.y + S / 30, pl.x - p0.x, thickness});
      if (kind == TEXT_DECORATION_LINETHROUGH)
        decoration.addRectangle({p0.x, p0.y - S / 2.5, pl.x - p0.x, thickness});
    }
  }
  drawRun(decoration, startAttr, p0);

  drawn_ = std::move(textPositions);
  drawnText_ = std::move(nowText);
  shapes_.clear();
  advances_.clear();
  textPositions.assign(1, RTextAreaPosition{});
  nowText.clear();
  if (log.isTrace) log.fin(kLocation, "setAbsPosition.");
}

}  // namespace vy
