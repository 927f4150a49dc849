// Shapes: rectangles (rounded corners), circles, ellipses, lines, polylines, polygons (polar
// vertices too), path data and exploded pie slices, each filled and stroked by the drawing
// node with the element's style.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Path.h"
#include "uElementRegistry.h"
#include "uLog.h"
#include "uPathUtils.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";

// Works from both radii, as it reads circles and ellipses alike: centre (50, 40) with radii 20 and
// 10 gives the box (30, 30, 40, 20).
void read_circle(CSvgChildNode& reader, const XmlNode&) {
  const CCss& s = reader.attr().css;
  const gfx::Rect box{s.cx - s.rx, s.cy - s.ry, 2 * s.rx, 2 * s.ry};
  // Negated comparisons also turn away NaN sizes, which `<= 0` would let through.
  if (!(box.width > 0 && box.height > 0)) return;
  gfx::Path path;
  if (path.addEllipse(box)) reader.paint(path);
}

void read_line(CSvgChildNode& reader, const XmlNode&) {
  if (log.isTrace) log.trace(kLocation, "> read_line.");
  const CCss& s = reader.attr().css;
  gfx::Path path;
  if (path.addLine({s.x1, s.y1}, {s.x2, s.y2})) reader.paint(path);
  if (log.isTrace) log.trace(kLocation, "< read_line.");
}

void read_path(CSvgChildNode& reader, const XmlNode&) {
  const CCss& s = reader.attr().css;
  if (!s.PathData) return;
  // With winding fill, subpaths running the same way stay filled where they overlap instead of
  // cutting a hole.
  gfx::Path path(gfx::FillMode::Winding);
  pathUtils.makePath(*s.PathData, path);
  reader.paint(path);
}

// The vertices of a polygon or polyline, polar ones converted.
std::vector<gfx::Point> shapePoints(const CCss& s) {
  std::vector<gfx::Point> points;
  points.reserve(s.points.size());
  for (const gfx::Point& p : s.points) {
    if (s.isPolar) {
      // (radius, angle): angle 0 points up, angles grow clockwise.
      const double a = p.y / 180.0 * std::numbers::pi;
      // Y grows downwards, hence the minus on the cosine. Around centre (100, 100), radius 50 at
      // angle 90 lands on (150, 100), and at angle 0 on (100, 50).
      points.push_back({s.cx + p.x * std::sin(a), s.cy - p.x * std::cos(a)});
    } else {
      points.push_back({p.x, p.y});
    }
  }
  return points;
}

void read_polygon(CSvgChildNode& reader, const XmlNode&) {
  const std::vector<gfx::Point> points = shapePoints(reader.attr().css);
  if (points.size() < 2) return;
  gfx::Path path;
  if (path.addPolygon(points)) reader.paint(path);
}

void read_polyline(CSvgChildNode& reader, const XmlNode&) {
  const std::vector<gfx::Point> points = shapePoints(reader.attr().css);
  if (points.size() < 2) return;
  gfx::Path path;
  if (path.addLines(points)) reader.paint(path);
}

void read_rect(CSvgChildNode& reader, const XmlNode&) {
  if (log.isTrace) log.trace(kLocation, ">read_rect.");
  CCss& s = reader.attr().css;
  const double x = s.getX(0), y = s.getY(0), width = s.width, height = s.height;
  double rx = std::max(s.rx, 0.0), ry = std::max(s.ry, 0.0);
  // A given radius stops at half its side, where the two arcs along that side meet: width 40 turns
  // an `rx` of 30 into 20.
  rx = std::min(rx, width / 2);
  ry = std::min(ry, height / 2);
  // One radius given: the other copies it, unlimited by the other side.
  if (rx > 0 && ry <= 0) ry = rx;
  else if (ry > 0 && rx <= 0) rx = ry;
  // `s` is a reference, so the resolved radii replace those in the element's style, even when the
  // size test below then draws nothing.
  s.rx = rx;
  s.ry = ry;
  if (log.isTrace) log.trace(kLocation, "read_rect.rx.", vstr(rx));
  if (!(width > 0 && height > 0)) return;
  gfx::Path path;
  if (rx > 0) {
    // The corners run clockwise from the top left, a quarter turn each. Only the arcs are added,
    // so their order decides which ends the straight sides join; closing the figure supplies the
    // left side.
    path.addArc({x, y, 2 * rx, 2 * ry}, 180, 90);
    path.addArc({x + width - 2 * rx, y, 2 * rx, 2 * ry}, 270, 90);
    path.addArc({x + width - 2 * rx, y + height - 2 * ry, 2 * rx, 2 * ry}, 0, 90);
    path.addArc({x, y + height - 2 * ry, 2 * rx, 2 * ry}, 90, 90);
    path.closeFigure();
  } else {
    path.addRectangle({x, y, width, height});
  }
  if (log.isTrace) log.trace(kLocation, "read_rect.writePath.");
  reader.paint(path);
  if (log.isTrace) log.trace(kLocation, "<read_rect.");
}

// An exploded pie slice: angle 0 in the document is twelve o'clock.
void read_pie(CSvgChildNode& reader, const XmlNode&) {
  CCss& s = reader.attr().css;
  double rx = s.rx, ry = s.ry;
  // One radius alone makes a round slice. Negative radii get through here and are stopped by the
  // box test below.
  if (rx != 0 && ry == 0) ry = rx;
  if (ry != 0 && rx == 0) rx = ry;
  // The slice moves out along its bisector, by `distance` as a fraction of the radius. Start 0 and
  // sweep 90 give `mid` 45, so -45 degrees after the quarter turn; with radius 100 and distance
  // 0.1 the slice shifts about 7 right and 7 up.
  const float mid = static_cast<float>(s.sweepAngle / 2 + s.startAngle);
  const double a = (mid - 90.0) / 180.0 * std::numbers::pi;
  const double dx = round1(std::cos(a) * (s.distance * rx));
  const double dy = round1(std::sin(a) * (s.distance * ry));
  // Must follow the use of `mid`, which subtracts its own 90; done earlier, the offset would be
  // turned twice. The change stays in the element's style.
  s.startAngle -= 90;
  const gfx::Rect box{round1(s.cx - rx + dx), round1(s.cy - ry + dy), 2 * rx, 2 * ry};
  if (!(box.width > 0 && box.height > 0)) return;
  gfx::Path path;
  if (path.addPie(box, s.startAngle, s.sweepAngle)) reader.paint(path);
}

}  // namespace

void registerShapeElements(ElementRegistry& registry) {
  registry.add("circle", read_circle);
  registry.add("ellipse", read_circle);
  registry.add("line", read_line);
  registry.add("path", read_path);
  registry.add("polygon", read_polygon);
  registry.add("polyline", read_polyline);
  registry.add("rect", read_rect);
  registry.add("vyr:pie", read_pie);
}

}  // namespace vy
