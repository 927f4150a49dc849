#pragma once
// The radial gradient paint server ("radialGradient" and its "stop" children): a ramp from the
// centre outwards, drawn as a path gradient on an ellipse large enough to cover the shape's
// box. Stop o lies at o × rx from the centre (o × ry vertically); the last stop's colour fills
// the rest of the ellipse, and nothing is painted outside it. "fx", "fy" and "xlink:href" are
// not used, nor any transform.

#include <memory>
#include <vector>

#include "Brush.h"
#include "Geometry.h"
#include "XmlDocument.h"
#include "uCss.h"
#include "uGradientTiles.h"
#include "uSvgLinearGradientNode.h"

namespace vy {

using CSvgRadialGradStopNode = CSvgLinearGradStopNode;

class CSvgRadialGradientNode : public CPaintServer {
 public:
  // node: the gradient element, whose "stop" children are read; css: its computed style; budget:
  // the page's, which the stops read are counted against (may be null).
  void create(const XmlNode& node, const CCss& css, CWorkBudget* budget = nullptr);
  // The brush for a fill over the bounding box `border`: in bounding-box units the drawing of the
  // gradient that fills of that size share, else the gradient's own brush; null (paints nothing)
  // without stops.
  std::unique_ptr<gfx::Brush> createBrush(const gfx::Rect& border) const override;
  // The gradient's own brush over the bounding box `border`; null without stops.
  std::unique_ptr<gfx::Brush> gradientBrush(const gfx::Rect& border) const;
  // How many drawings its fills share (for tests).
  size_t sharedDrawings() const { return tiles_.drawings(); }

  std::vector<CSvgRadialGradStopNode> stopList;
  double cx_raw = 0, cy_raw = 0, rx_raw = 0, ry_raw = 0;
  double cx = 0, cy = 0, rx = 0, ry = 0;
  EnumGradientUnits gradientUnits = GRAD_UNIT_objectBoundingBox;

 private:
  mutable CGradientTiles tiles_;
};

}  // namespace vy
