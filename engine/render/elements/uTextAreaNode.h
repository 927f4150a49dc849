#pragma once
// The text area layouter: lays out one "textArea" element, text that fills a rectangle from its
// top-left corner, broken into lines at the rectangle's right edge and at "tbreak" ("tBreak")
// children, and draws it as glyph outlines, through the drawing node's `writePath` or, for runs
// filled in one colour, as glyphs of the text layer's glyph font. Lines that fall below the
// rectangle are left out; their first words are named in the log and in the viewer context's
// `textAreaLosses` (vyprint -pdf names them with their page).
//
// - Measuring is the text layout's (`TextMeasure`): whole pixels at 96 dpi of a size enlarged
//   by the precision factor P (10 for fonts under 10 mm, else 1). Control characters (a line
//   feed of pretty-printed XML) have no width and no outline.
// - A line breaks before the character that passes the right edge; a run of ASCII letters that
//   does not start its line moves whole. Spaces never break. A line is as high as the largest
//   "line-increment" (else font size) of its characters; the first baseline lies one line
//   height below the top.
// - Vertical areas ("writing-mode" "tb") mirror this: columns from right to left, each as wide
//   as its line height, broken at the bottom edge; columns past the left edge are left out.
//
// One layouter lays out one area: its lines and the attribute sets of its tspans are its own,
// and nothing is kept from one area to the next.
//
// Usage (the "textArea" element handler):
//   CTextAreaNode layouter;
//   layouter.addPath(drawingNode, textAreaElement, drawingNode.attr());

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Path.h"
#include "XmlDocument.h"
#include "uBaseLine.h"
#include "uSvgAttr.h"
#include "uTextChildNode.h"

namespace vy {

class CSvgChildNode;

// A character of a text area, plus one trailing pen position.
struct RTextAreaPosition : RTextPosition {
  CBaseLine* baseLine = nullptr;  // the line the character belongs to; owned by the layouter
};

class CTextAreaNode {
 public:
  CTextAreaNode();
  ~CTextAreaNode();
  CTextAreaNode(const CTextAreaNode&) = delete;
  CTextAreaNode& operator=(const CTextAreaNode&) = delete;

  // Lays out and draws the area under `attr`, the element's attribute set (whose transform the
  // graphics already has). Nothing is drawn unless font size, width and height are above 0.
  void addPath(CSvgChildNode& svgChildNode, const XmlNode& textAreaNode, CSvgAttr& attr);

  // Every position of the last area as drawn (for tests): anchor shift applied, each on its
  // line (its y the line's baseline; for a column its x the column's middle). The last one is
  // the pen.
  const std::vector<RTextAreaPosition>& drawnPositions() const { return drawn_; }
  // The characters of the last area, one per position before the pen (for tests).
  const std::u32string& drawnText() const { return drawnText_; }
  // The steps the last area took: characters laid out, positions moved to a new line, and
  // positions looked at to close a line (for tests).
  size_t layoutSteps() const { return steps_; }

 private:
  void rp(const XmlNode& node, CSvgAttr& attr);
  void rp_text(const std::string& utf8, CSvgAttr& attr);
  void tspan(const XmlNode& node, CSvgAttr& parentAttr);
  // Moves positions first .. last (none when first > last) to the start of a new line, and
  // closes the current line with the characters before `first`.
  void lineBreakLR(size_t first, size_t last);
  // Closes the current line with its characters before `end`; the next line becomes current.
  void closeLine(size_t end);
  void setAbsPosition();
  double getTextWidth() const;
  void SetTextFontDC(const CSvgAttr& attr);
  double charAdvance(char32_t ch) const;
  bool isDrawn(const CBaseLine& line) const;
  // Names, in the log and to the page's viewer, the first words of the lines the last area left
  // out, if it left any out.
  void noteLeftOutLines();
  void drawRun(gfx::Path& path, CSvgAttr& attr, const RTextAreaPosition& start);
  // A run in a system font, filled in one colour and not stroked, is drawn as glyphs of the
  // font's glyph font.
  bool canStamp(const CSvgAttr& attr) const;
  CBaseLine* newLine();

  CSvgChildNode* mySvgChildNode = nullptr;
  std::u32string nowText;
  std::vector<RTextAreaPosition> textPositions;
  TextMeasure measure_;
  bool vertical_ = false;
  double textAreaLeft = 0, textAreaTop = 0, textAreaWidth = 0, textAreaHeight = 0;
  // A deque: the positions point at their lines.
  std::deque<CBaseLine> lines_;
  CBaseLine* nowBaseLine = nullptr;
  CBaseLine* beforeBaseLine = nullptr;
  std::vector<std::unique_ptr<CSvgAttr>> tspanAttrs_;
  // Tspans nested deeper than the drawing node nests elements are skipped.
  int tspanDepth_ = 0;
  std::vector<RTextAreaPosition> drawn_;
  std::u32string drawnText_;
  size_t steps_ = 0;
  // The first run that started below the area, and where it would have stood in the text.
  std::u32string runBelow_;
  size_t runBelowAt_ = std::u32string::npos;
  // The horizontal runs' shaping, and each character's advance with its spacing, in step with
  // `nowText`.
  TextShapes shapes_;
  std::vector<double> advances_;
  // Puts each horizontal line in its visual order; a right-to-left paragraph's lines end at
  // the area's right edge.
  void orderLines(const CCss& css);
};

}  // namespace vy
