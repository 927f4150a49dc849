#pragma once
// The linear gradient paint server ("linearGradient" and its "stop" children) and the stop
// that both gradient kinds read. A gradient is made once, when its element is read, from the
// element's computed style and the stops of its stop source; every shape that names it gets a
// brush for its bounding box from `createBrush`.
//
// Stops take nothing from style sheets, classes or parent elements: only their own "offset",
// "stop-color", "stop-opacity" and "style" attributes count. Offsets are kept within 0 .. 1 and
// never below the previous stop's, so a ramp never runs backwards.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Brush.h"
#include "Geometry.h"
#include "Matrix.h"
#include "XmlDocument.h"
#include "uColorUtil.h"
#include "uCss.h"
#include "uGradientTiles.h"
#include "uWorkBudget.h"

namespace vy {

class CSvgLinearGradStopNode {
 public:
  // Reads the stop element's own attributes.
  void create(const XmlNode& node);

  RColor stopColor;
  int stopOpacity = 255;
  // ARGB: alpha from `stopOpacity`, then the colour.
  uint32_t stopData = 0xFF000000;
  float offset = 0;

 private:
  void readAttr(std::string_view name, std::string_view value);
  void updateData();
};

// Brushes use at most this many stops; later ones are ignored.
constexpr size_t kMaxGradientStops = 50;

// The "stop" children of `node` in document order, each offset clamped to 0 .. 1 and raised
// to the previous one. A failing stop is logged under `location` and ends the reading with the
// stops read so far. A null node has no stops. Each stop is a unit of `budget` (when given):
// past it the reading ends with the stops read so far.
std::vector<CSvgLinearGradStopNode> readGradientStops(const XmlNode& node, const char* location,
                                                      CWorkBudget* budget = nullptr);

class CSvgLinearGradientNode : public CPaintServer {
 public:
  // node: the stop source (the gradient, or the gradient its "xlink:href" names; may be null);
  // css: the gradient element's computed style; trans: its gradient transform; budget: the
  // page's, which the stops are counted against (may be null).
  void create(const XmlNode& node, const CCss& css, const gfx::Matrix& trans,
              CWorkBudget* budget = nullptr);
  // The brush for a fill over the bounding box `border`: in bounding-box units (without a turn,
  // scale or skew of its own) the drawing of the gradient that fills of that size share, else
  // the gradient's own brush; null (paints nothing) without stops.
  std::unique_ptr<gfx::Brush> createBrush(const gfx::Rect& border) const override;
  // The gradient's own brush over the bounding box `border`; null without stops.
  std::unique_ptr<gfx::Brush> gradientBrush(const gfx::Rect& border) const;
  // How many drawings its fills share (for tests).
  size_t sharedDrawings() const { return tiles_.drawings(); }

  std::vector<CSvgLinearGradStopNode> stopList;
  double x1_raw = 0, x2_raw = 0, y1_raw = 0, y2_raw = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  gfx::Matrix trans;
  EnumGradientUnits gradientUnits = GRAD_UNIT_objectBoundingBox;

 private:
  mutable CGradientTiles tiles_;
};

}  // namespace vy
