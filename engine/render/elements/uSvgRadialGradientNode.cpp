#include "uSvgRadialGradientNode.h"

#include <algorithm>
#include <cmath>

#include "uLog.h"

namespace vy {

namespace {
constexpr const char* kLocation = "CSvgRadialGradientNode";
}

void CSvgRadialGradientNode::create(const XmlNode& node, const CCss& css, CWorkBudget* budget) {
  cx_raw = css.cx_raw;
  cy_raw = css.cy_raw;
  rx_raw = css.rx_raw;
  ry_raw = css.ry_raw;
  cx = css.cx;
  cy = css.cy;
  rx = css.rx;
  ry = css.ry;
  gradientUnits = css.gradientUnits;
  stopList = readGradientStops(node, kLocation, budget);
}

std::unique_ptr<gfx::Brush> CSvgRadialGradientNode::createBrush(const gfx::Rect& border) const {
  if (gradientUnits != GRAD_UNIT_objectBoundingBox) return gradientBrush(border);
  return tiles_.brush(border, [this](const gfx::Rect& box) { return gradientBrush(box); });
}

std::unique_ptr<gfx::Brush> CSvgRadialGradientNode::gradientBrush(const gfx::Rect& border) const {
  const size_t m = std::min(stopList.size(), kMaxGradientStops);
  if (m == 0) {
    if (log.isDebug) log.debug(kLocation, "createBrush.no stops.");
    return nullptr;
  }
  double centreX = cx, centreY = cy, radiusX = rx, radiusY = ry;
  if (gradientUnits == GRAD_UNIT_objectBoundingBox) {
    centreX = border.x + border.width * cx_raw;
    centreY = border.y + border.height * cy_raw;
    radiusX = border.width * rx_raw;
    radiusY = border.height * ry_raw;
  }
  const gfx::Color last{stopList[m - 1].stopData};
  // No circle to spread over: the colour the ramp ends on.
  if (!(radiusX > 0) || !(radiusY > 0) || !std::isfinite(centreX) || !std::isfinite(centreY))
    return std::make_unique<gfx::SolidBrush>(last);

  // The ellipse reaches w + h from the centre horizontally: wide enough for the whole box.
  const double k = (border.width + border.height) / radiusX;
  const double ex = radiusX * k, ey = radiusY * k;
  auto brush = std::make_unique<gfx::PathGradientBrush>(
      gfx::Rect{centreX - ex, centreY - ey, 2 * ex, 2 * ey});
  brush->setCenterPoint({centreX, centreY});
  // From the ellipse's edge (0) to the centre (1): the last stop's colour out to the edge.
  std::vector<gfx::ColorStop> ramp(m + 1);
  ramp[0] = {last, 0.0};
  for (size_t i = 0; i < m; ++i)
    ramp[m - i] = {gfx::Color{stopList[i].stopData}, 1.0 - stopList[i].offset / k};
  // A first stop above offset 0 also colours the centre.
  if (ramp.back().position < 1.0) ramp.push_back({ramp.back().color, 1.0});
  brush->setInterpolationColors(std::move(ramp));
  return brush;
}

}  // namespace vy
