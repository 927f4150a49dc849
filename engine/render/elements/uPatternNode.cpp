/*
 * Draws a pattern's children once into a recording and hands out brushes cut from it. `create`
 * fixes the size and the frame, replays the children and keeps one tile brush; `createBrush` then
 * copies that brush for each fill. Until `create` has succeeded there is no tile, and fills get
 * null.
 */
#include "uPatternNode.h"

#include <cmath>

#include "Graphics.h"
#include "uLog.h"
#include "uStrUtils.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"

namespace vy {

namespace {
constexpr const char* kLocation = "CPatternNode";
}

void CPatternNode::create(const XmlNode& node, const CCss& css, int book, CViewerContext* context) {
  b = book;
  x = css.getX(0);
  y = css.getY(0);
  width = css.width;
  height = css.height;

  const std::string viewBox = node.getAttribute("viewBox").value_or(std::string());
  log.info(kLocation, "viewBox.", viewBox);
  frame = {0, 0, width, height};
  const StringList items = splitCommaText(viewBox);
  if (items.size() == 4) {
    // A zero extent falls back to the pattern's own size and a negative one loses its sign: with
    // width 40 and height 30, extents 0 and -20 give a frame 40 wide and, at one unit per unit, 20
    // high.
    const double w = std::fabs(css.toMMM(items[2])), h = std::fabs(css.toMMM(items[3]));
    frame = {css.toMMM(items[0]), css.toMMM(items[1]), w == 0 ? width : w, h == 0 ? height : h};
  }
  if (log.isDebug)
    log.debug(kLocation, "|create.",
              "xywh:" + vstr(frame.x) + "/" + vstr(frame.y) + "/" + vstr(frame.width) + "/" +
                  vstr(frame.height));
  if (!(width > 0) || !(height > 0) || !(frame.width > 0) || !(frame.height > 0)) {
    log.warn(kLocation, "create.pattern without area.", elementId(node));
    return;
  }

  meta = std::make_unique<gfx::Recording>(frame);
  meta->setRasterScale(0);  // its area is charged to the fills that use it
  {
    // Scoped so that the drawing has ended before the tile is cut from the recording.
    gfx::Graphics graphics(*meta);
    graphics.setAntialias(true);
    CSvgChildNode content(b, context);
    content.attr().css.dpi = css.dpi;
    content.readNodes(node, graphics);
  }
  tiles_.emplace(*meta, gfx::Rect{x, y, width, height});
  if (!tiles_->isValid()) tiles_.reset();
}

std::unique_ptr<gfx::Brush> CPatternNode::createBrush() const {
  if (!tiles_) return nullptr;
  return std::make_unique<gfx::TextureBrush>(*tiles_);
}

}  // namespace vy
