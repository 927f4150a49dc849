#include "uPageNode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "WorkMeter.h"

#include "uBarcodeAttr.h"
#include "uBrowser3.h"
#include "uCommandParams.h"
#include "uCss.h"
#include "uLog.h"
#include "uQueryNode.h"
#include "uStrUtils.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CPageNode";
// Backgrounds within backgrounds deeper than this are skipped.
constexpr size_t kMaxBackgroundDepth = 16;

// The pages being rendered on this thread, outermost first: a background that names one of
// them would render it inside itself without end.
thread_local std::vector<XmlNode> pagesInProgress;

// An included file costs a unit for every 64 of its bytes, and one for every node it copies in.
constexpr uintmax_t kIncludeBytesPerUnit = 64;

// The nodes of the tree under `root`, `root` included, counted without recursion.
int64_t nodeCount(const XmlNode& root) {
  int64_t count = 0;
  XmlNode node = root;
  while (node) {
    ++count;
    if (XmlNode child = node.firstChild()) {
      node = child;
      continue;
    }
    while (node != root && !node.nextSibling()) node = node.parentNode();
    if (node == root) break;
    node = node.nextSibling();
  }
  return count;
}

// What the drawing layer does is charged to the page's budget as it is done.
class PageWorkMeter final : public gfx::WorkMeter {
 public:
  explicit PageWorkMeter(CWorkBudget& budget) : budget_(budget) {}
  bool charge(const char* what, int64_t units) override { return budget_.spend(what, units); }

 private:
  CWorkBudget& budget_;
};

std::string attribute(const XmlNode& node, const char* name) {
  return node.getAttribute(name).value_or(std::string());
}

std::string rectText(const gfx::Rect& r) {
  return vstr(r.x) + "/" + vstr(r.y) + "/" + vstr(r.width) + "/" + vstr(r.height);
}

}  // namespace

CPageNode::CPageNode(CVyrNode& vyr_, gfx::Recording& pageMeta, RPaperSize size)
    : pageWidth(static_cast<float>(size.width)),
      pageHeight(static_cast<float>(size.height)),
      vyr(vyr_),
      ownGra_(std::make_unique<gfx::Graphics>(pageMeta)),
      pageGra(*ownGra_) {
  if (log.isTrace) log.trace(kLocation, "> create.");
  log.info(kLocation, "meta", rectText(pageMeta.frame()));
  if (log.isTrace) log.trace(kLocation, "< create.");
}

CPageNode::CPageNode(CVyrNode& vyr_, gfx::Graphics& pageGraphics, RPaperSize size)
    : pageWidth(static_cast<float>(size.width)),
      pageHeight(static_cast<float>(size.height)),
      vyr(vyr_),
      pageGra(pageGraphics) {}

CPageNode::~CPageNode() = default;

void CPageNode::readPage(const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, "> readPage.");
  // Backgrounds are pages within this one and share its budget.
  CViewerContext& viewer = vyr.viewer();
  std::optional<PageWorkMeter> meter;
  std::optional<gfx::WorkMeterScope> metered;
  if (pagesInProgress.empty()) {
    viewer.workBudget.start(viewer.options.pageWorkLimit);
    viewer.textAreaLosses.clear();
    meter.emplace(viewer.workBudget);
    metered.emplace(&*meter);
  }
  pagesInProgress.push_back(node);
  try {
    readPageNode(node);
  } catch (...) {
    pagesInProgress.pop_back();
    throw;
  }
  pagesInProgress.pop_back();
  if (log.isTrace) log.trace(kLocation, "< readPage.");
}

void CPageNode::readPageNode(const XmlNode& node) {
  pageNode = node;
  if (node.isNull()) return;
  if (node.nodeName() == "svg") {
    readSvgNode(node);
    return;
  }
  for (const XmlNode& child : node.childNodes())
    if (child.nodeName() == "include") readIncludeNode(child);

  // Backgrounds draw as they come; the svg blocks follow, so that every background lies
  // beneath every block and the page's query reaches every block.
  std::vector<XmlNode> svgBlocks;
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    if (vyr.viewer().isClosing() || vyr.viewer().workBudget.cut(child.nodeName().c_str())) return;
    const std::string name = child.nodeName();
    if (log.isTrace) log.trace(kLocation, "name", name);
    if (name == "svg") svgBlocks.push_back(child);
    else if (name == "barcode") barcode(child);
    else if (name == "background") backgroundNode(child);
    else if (name == "note") readNoteNode(child);
    else if (name == "query") readQueryNode(child);
  }
  for (const XmlNode& svg : svgBlocks) {
    if (vyr.viewer().isClosing() || vyr.viewer().workBudget.cut("svg")) return;
    readSvgNode(svg);
  }
}

void CPageNode::readIncludeNode(XmlNode include) {
  CWorkBudget& budget = vyr.viewer().workBudget;
  if (!budget.spend("include")) return;
  std::optional<std::string> file = include.getAttribute("file");
  if (!file) {
    log.error(kLocation, "<include> must have \"file\" attribute.");
    return;
  }
  if (log.isTrace) log.trace(kLocation, "| readIncludeNode.", *file);
  CViewerContext& viewer = vyr.viewer();
  const std::string path = viewer.browser().downloadFileFromBrowser(*file);
  if (log.isTrace) log.trace(kLocation, "file", path);
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return;

  // Reading the file is paid by its bytes before it is read, copying it by its nodes before
  // they are copied, each time it is merged.
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  const bool paid = error || budget.spend("include", static_cast<int64_t>(std::min<uintmax_t>(
                                                         bytes / kIncludeBytesPerUnit, INT64_MAX)));
  XmlDocument included;
  if (paid && !viewer.loadXmlFile(path, included))
    log.error(kLocation, "include:" + path, included.parseError());
  // The service's copy goes once it is read; a path the reply named otherwise stays.
  if (viewer.options.useLocalServer && CBrowser::isServiceTempFile(path))
    std::filesystem::remove(path, error);
  XmlNode root = included.documentElement();
  if (root && include.parentNode() && budget.spend("include", nodeCount(root)))
    include.replaceWithCopy(root);
  if (log.isTrace) log.trace(kLocation, "< readIncludeNode.");
}

void CPageNode::backgroundNode(const XmlNode& background) {
  CViewerContext& viewer = vyr.viewer();
  if (attribute(background, "viewOnly") == "true" && viewer.isPrinting()) return;
  if (!viewer.workBudget.spend("background", CWorkBudget::kPageCost)) return;
  const std::string id = attribute(background, "id");

  auto render = [&](const std::vector<std::string>& ids, const std::vector<XmlNode>& pages,
                    bool hidden) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return false;
    const size_t index = static_cast<size_t>(found - ids.begin());
    if (index < pages.size() && std::find(pagesInProgress.begin(), pagesInProgress.end(),
                                          pages[index]) != pagesInProgress.end()) {
      log.warn(kLocation, "background.page within itself skipped.", id);
      return true;
    }
    if (pagesInProgress.size() > kMaxBackgroundDepth) {
      log.warn(kLocation, "background.nested too deep.", id);
      return true;
    }
    CVyMetafile meta(vyr, static_cast<int>(index) + 1, hidden);
    if (meta.fMeta) {
      const gfx::Rect& frame = meta.fMeta->frame();
      pageGra.drawRecording(*meta.fMeta, {0, 0, frame.width, frame.height});
    }
    return true;
  };
  if (!render(vyr.listPageIdHidden, vyr.listPageXmlHidden, true))
    render(vyr.listPageId, vyr.listPageXml, false);
}

// A barcode element directly under the page: its attributes are read (those not used are
// logged), nothing is drawn.
void CPageNode::barcode(const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, "> barcode.");
  CBarcodeAttr::create(node);
  if (log.isTrace) log.trace(kLocation, "< barcode.");
}

void CPageNode::readNoteNode(const XmlNode&) {}

// A later query element replaces an earlier one; the query reaches every block of the page.
void CPageNode::readQueryNode(const XmlNode& node) {
  auto query = std::make_unique<CQueryNode>();
  query->create(node, &vyr.viewer().workBudget);
  pageQuery = std::move(query);
}

void CPageNode::readSvgNode(const XmlNode& svg) {
  CSvgChildNode drawing(vyr.b, &vyr.viewer());
  drawing.query = pageQuery.get();
  if (!attribute(svg, "inkscape:version").empty()) drawing.setSvgEditor(SVG_EDITOR_INKSCAPE);
  const std::string overflow = attribute(svg, "overflow");
  log.info(kLocation, "overflow", overflow);
  if (overflow == "visible") writeSvg_overflow(svg, drawing);
  else writeSvg_notOverflow(svg, drawing);
}

void CPageNode::writeSvg_notOverflow(const XmlNode& svg, CSvgChildNode& drawing) {
  writeSvg(svg, drawing, false);
}

void CPageNode::writeSvg_overflow(const XmlNode& svg, CSvgChildNode& drawing) {
  writeSvg(svg, drawing, true);
}

RSvgPlacement CPageNode::placement(const XmlNode& svg, bool overflow) const {
  CCss s;
  s.dpi = vyr.defaultDpi;
  const std::string xText = attribute(svg, "x"), yText = attribute(svg, "y");
  const std::string wText = attribute(svg, "width"), hText = attribute(svg, "height");
  float X = s.toMMM(xText), Y = s.toMMM(yText), W = s.toMMM(wText), H = s.toMMM(hText);
  log.info(kLocation, "xywh", xText + "/" + yText + "/" + wText + "/" + hText);
  log.info(kLocation, "p", vstr(pageWidth) + "/" + vstr(pageHeight));
  log.info(kLocation, "pw", vstr(W) + "/" + vstr(H));
  if (W == 0) W = pageWidth;
  if (H == 0) H = pageHeight;
  s.fullWidth = std::fabs(W - X);
  s.fullHeight = std::fabs(H - Y);

  float vbX = 0, vbY = 0, vbW = pageWidth, vbH = pageHeight;
  const std::string viewBox = attribute(svg, "viewBox");
  if (!viewBox.empty()) {
    StringList items = splitCommaText(viewBox);
    if (items.size() == 4) {
      vbX = s.toMMM(items[0]);
      vbY = s.toMMM(items[1]);
      vbW = std::fabs(s.toMMM(items[2]));
      vbH = std::fabs(s.toMMM(items[3]));
      if (vbW == 0) vbW = pageWidth;
      if (vbH == 0) vbH = pageHeight;
    }
  }
  log.info(kLocation, "viewBox", vstr(vbX) + "/" + vstr(vbY) + "/" + vstr(vbW) + "/" + vstr(vbH));

  // A zero block size (on a zero page) leaves the block unscaled rather than divide by it.
  RSvgPlacement p;
  float widthRatio = 1, heightRatio = 1;
  switch (vyr.attr.paperFit) {
    case PAPER_FIT_WIDTH:
      if (W != 0) {
        const float k = vbW / W;
        W = vbW;
        H = H * k;
        widthRatio = heightRatio = k;
      }
      break;
    case PAPER_FIT_HEIGHT:
      if (H != 0) {
        const float k = vbH / H;
        H = vbH;
        W = W * k;
        widthRatio = heightRatio = k;
      }
      break;
    case PAPER_FIT_BOTH:
      if (W != 0) {
        widthRatio = vbW / W;
        W = vbW;
      }
      if (H != 0) {
        heightRatio = vbH / H;
        H = vbH;
      }
      break;
    case PAPER_FIT_NONE: break;
  }
  float frameX = vbX, frameY = vbY;
  float frameW = vbW / widthRatio, frameH = vbH / heightRatio;
  p.fullWidth = frameW;
  p.fullHeight = frameH;
  if (overflow) {
    frameX -= X / 1.32f;
    frameY -= Y / 1.32f;
    frameW += (pageWidth - W) / 1.32f;
    frameH += (pageHeight - H) / 1.32f;
  }
  p.viewBoxWidthRatio = widthRatio;
  p.viewBoxHeightRatio = heightRatio;
  p.frame = {frameX, frameY, frameW, frameH};
  p.box = overflow ? gfx::Rect{0, 0, pageWidth, pageHeight} : gfx::Rect{X, Y, W, H};
  return p;
}

void CPageNode::writeSvg(const XmlNode& svg, CSvgChildNode& drawing, bool overflow) {
  const RSvgPlacement p = placement(svg, overflow);
  CCss& s = drawing.attr().css;
  s.dpi = vyr.defaultDpi;
  s.fullWidth = p.fullWidth;
  s.fullHeight = p.fullHeight;
  s.setViewBoxRatio(p.viewBoxWidthRatio, p.viewBoxHeightRatio);
  log.info(kLocation, "ratio", vstr(p.viewBoxWidthRatio) + "/" + vstr(p.viewBoxHeightRatio));
  log.info(kLocation, "pageSize", vstr(pageWidth) + "/" + vstr(pageHeight));

  gfx::Recording block(p.frame);
  // Its units drawn onto the page's box: a raster pays its area in the page's pixels.
  block.setRasterScale(pageGra.rasterScale() * std::sqrt(std::fabs(p.box.width * p.box.height) /
                                                         (double(p.frame.width) * p.frame.height)));
  log.info(kLocation, "GSize", rectText(block.frame()));
  {
    gfx::Graphics g(block);
    g.setAntialias(true);
    drawing.readNodes(svg, g);
  }
  pageGra.drawRecording(block, p.box);
}

}  // namespace vy
