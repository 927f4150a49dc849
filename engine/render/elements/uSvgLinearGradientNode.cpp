#include "uSvgLinearGradientNode.h"

#include <algorithm>
#include <exception>

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgLinearGradientNode";

gfx::Color stopColorOf(const CSvgLinearGradStopNode& stop) { return gfx::Color{stop.stopData}; }

}  // namespace

void CSvgLinearGradStopNode::create(const XmlNode& node) {
  stopOpacity = 255;
  updateData();
  for (const XmlAttribute& a : node.attributes()) readAttr(a.name, a.value);
}

void CSvgLinearGradStopNode::readAttr(std::string_view name, std::string_view value) {
  if (name == "stop-color") {
    if (colorUtil.tryToSolidColor(value, stopColor)) updateData();
  } else if (name == "offset") {
    offset = percentToFloat(value);
  } else if (name == "stop-opacity") {
    // Clamped first: a value above 1 must not wrap round to transparent.
    const double opacity = std::clamp(static_cast<double>(percentToFloat(value)), 0.0, 1.0);
    stopOpacity = floorToInt(opacity * 255);
    updateData();
  } else if (name == "style") {
    const StringList declarations = styleToList(value);
    for (size_t i = 0; i < declarations.size(); ++i)
      readAttr(trimBlanks(declarations.name(i)), trimBlanks(declarations.valueFromIndex(i)));
  }
}

void CSvgLinearGradStopNode::updateData() {
  stopData = static_cast<uint32_t>(stopOpacity & 0xFF) << 24 |
             static_cast<uint32_t>(stopColor.R) << 16 | static_cast<uint32_t>(stopColor.G) << 8 |
             stopColor.B;
}

std::vector<CSvgLinearGradStopNode> readGradientStops(const XmlNode& node, const char* location,
                                                      CWorkBudget* budget) {
  std::vector<CSvgLinearGradStopNode> stops;
  if (node.isNull()) return stops;
  try {
    for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
      if (child.nodeType() != XmlNodeType::Element || child.nodeName() != "stop") continue;
      if (budget && !budget->spend("stop")) break;
      CSvgLinearGradStopNode stop;
      try {
        stop.create(child);
      } catch (const std::exception& e) {
        log.error(location, "err read_stop.", e.what());
        break;
      }
      const float previous = stops.empty() ? 0.0f : stops.back().offset;
      stop.offset = std::max(std::clamp(stop.offset, 0.0f, 1.0f), previous);
      stops.push_back(stop);
    }
  } catch (const std::exception& e) {
    log.error(location, "err create.", e.what());
  }
  return stops;
}

void CSvgLinearGradientNode::create(const XmlNode& node, const CCss& css,
                                    const gfx::Matrix& transform, CWorkBudget* budget) {
  x1_raw = css.x1_raw;
  x2_raw = css.x2_raw;
  y1_raw = css.y1_raw;
  y2_raw = css.y2_raw;
  x1 = css.x1;
  x2 = css.x2;
  y1 = css.y1;
  y2 = css.y2;
  gradientUnits = css.gradientUnits;
  trans = transform;
  stopList = readGradientStops(node, kLocation, budget);
}

std::unique_ptr<gfx::Brush> CSvgLinearGradientNode::createBrush(const gfx::Rect& border) const {
  // Only a gradient that moves with the box (the box's own units, moved by its transform at most)
  // paints every box of one size alike.
  const bool movesWithTheBox = gradientUnits == GRAD_UNIT_objectBoundingBox && trans.m11() == 1 &&
                               trans.m12() == 0 && trans.m21() == 0 && trans.m22() == 1;
  if (!movesWithTheBox) return gradientBrush(border);
  return tiles_.brush(border, [this](const gfx::Rect& box) { return gradientBrush(box); });
}

std::unique_ptr<gfx::Brush> CSvgLinearGradientNode::gradientBrush(const gfx::Rect& border) const {
  const size_t m = std::min(stopList.size(), kMaxGradientStops);
  if (m == 0) {
    if (log.isDebug) log.debug(kLocation, "createBrush.no stops.");
    return nullptr;
  }
  gfx::Point p1{x1, y1}, p2{x2, y2};
  if (gradientUnits == GRAD_UNIT_objectBoundingBox) {
    p1 = {border.x + border.width * x1_raw, border.y + border.height * y1_raw};
    p2 = {border.x + border.width * x2_raw, border.y + border.height * y2_raw};
  }
  const gfx::Color last = stopColorOf(stopList[m - 1]);
  // No direction to run along: the colour the ramp ends on.
  if (p1 == p2 || !gfx::isFinite(p1) || !gfx::isFinite(p2))
    return std::make_unique<gfx::SolidBrush>(last);

  auto brush = std::make_unique<gfx::LinearGradientBrush>(p1, p2, gfx::Color{0xFFFF0000},
                                                          gfx::Color{0xFFFF0000});
  // Offsets never decrease, so the first stop has the smallest; it also covers the start.
  std::vector<gfx::ColorStop> ramp{{stopColorOf(stopList[0]), 0.0}};
  for (size_t i = 0; i < m; ++i) {
    ramp.push_back({stopColorOf(stopList[i]), stopList[i].offset});
    log.info(kLocation, "offset", vstr(static_cast<int>(i + 1)) + "/" + vstr(stopList[i].offset));
    log.info(kLocation, "");
  }
  // The ramp ends on the last stop at p2, whatever its offset.
  ramp.back().position = 1.0;
  brush->setInterpolationColors(ramp);
  log.info(kLocation, "offset", vstr(ramp.back().position));
  log.info(kLocation, "color", vstr(static_cast<int>(ramp.size())));
  brush->setGammaCorrection(true);
  // Beyond both end points the ramp comes back mirrored.
  brush->setWrapMode(gfx::WrapMode::TileFlipXY);
  // Painted without its transform, the gradient would run elsewhere: the fill is left out.
  if (!brush->multiplyTransform(trans, gfx::MatrixOrder::Append)) return nullptr;
  return brush;
}

}  // namespace vy
