#pragma once
// Renders one page element into its page recording: included files are merged into the page,
// backgrounds (other pages) are drawn underneath, and every svg block of the page is drawn by
// its own drawing node into a recording of its own, which is then placed on the page at the
// block's position and size.
//
// Page coordinates: origin at the top left corner of the paper, x to the right, y downwards,
// one unit = 0.1 mm.

#include <memory>
#include <string>

#include "Geometry.h"
#include "Graphics.h"
#include "Recording.h"
#include "XmlDocument.h"
#include "uPaperType.h"

namespace vy {

class CVyrNode;
class CQueryNode;
class CSvgChildNode;

// Where an svg block goes: its recording's frame (view box units) and the rectangle of the
// page that the frame is drawn into, with the reference sizes and view-box ratios of its root
// style.
struct RSvgPlacement {
  gfx::Rect frame;
  gfx::Rect box;
  double fullWidth = 0, fullHeight = 0;
  double viewBoxWidthRatio = 1, viewBoxHeightRatio = 1;
};

class CPageNode {
 public:
  // Draws onto the page recording (not owned); `size` is the paper size.
  CPageNode(CVyrNode& vyr, gfx::Recording& pageMeta, RPaperSize size);
  // Draws through a graphics that the caller owns (a test double on a page recording).
  CPageNode(CVyrNode& vyr, gfx::Graphics& pageGraphics, RPaperSize size);
  ~CPageNode();
  CPageNode(const CPageNode&) = delete;
  CPageNode& operator=(const CPageNode&) = delete;

  // Renders the page element. Include elements are replaced by their content in the document.
  void readPage(const XmlNode& node);

  // The placement of an svg element on a page of that size at the document's dpi and fit mode.
  RSvgPlacement placement(const XmlNode& svg, bool overflow) const;

  XmlNode pageNode;
  float pageWidth = 0, pageHeight = 0;
  // The page's query updates, when the page has a query element.
  std::unique_ptr<CQueryNode> pageQuery;
  CVyrNode& vyr;

 private:
  void readPageNode(const XmlNode& node);
  void readIncludeNode(XmlNode include);
  void backgroundNode(const XmlNode& background);
  void barcode(const XmlNode& node);
  void readNoteNode(const XmlNode& node);
  void readQueryNode(const XmlNode& node);
  void readSvgNode(const XmlNode& svg);
  void writeSvg_notOverflow(const XmlNode& svg, CSvgChildNode& drawing);
  void writeSvg_overflow(const XmlNode& svg, CSvgChildNode& drawing);
  void writeSvg(const XmlNode& svg, CSvgChildNode& drawing, bool overflow);

  std::unique_ptr<gfx::Graphics> ownGra_;
  gfx::Graphics& pageGra;
};

}  // namespace vy
