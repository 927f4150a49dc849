#pragma once
// A drawing path shaped like a GDI+ path: a list of points with a type each, grouped into
// figures. Straight lines, cubic Béziers, arcs and cardinal splines all end up as lines and
// Béziers, so a path is plain data that the graphics hands to cairo in one go.
//
// Figures: lines, Béziers, arcs and open curves continue the current figure (joined by a
// straight line when they do not start where it ends) until `startFigure` or `closeFigure`;
// rectangles, ellipses, pies, polygons and closed curves are figures of their own.
//
// Angles are in degrees, clockwise from the positive x axis on a y-down page, and are true
// angles on an ellipse: the ray from the centre at that angle meets the arc's end point, as
// GDI+ measures them (not the parameter of the ellipse).
//
// A call with non-finite numbers, too few points or a rectangle without area adds nothing and
// returns false (logged); nothing invalid ever reaches cairo.

#include <cstdint>
#include <span>
#include <vector>

#include "Geometry.h"
#include "Matrix.h"

namespace vy::gfx {

// Alternate is even-odd; winding is non-zero.
enum class FillMode { Alternate, Winding };

class Path {
 public:
  enum PointType : uint8_t { Start = 0, Line = 1, Bezier = 3, TypeMask = 0x07, CloseFlag = 0x80 };

  explicit Path(FillMode mode = FillMode::Alternate) : fillMode_(mode) {}

  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode) { fillMode_ = mode; }

  // The next segment begins a new figure.
  void startFigure() { newFigure_ = true; }
  // Closes the current figure (a line back to its start); the next segment begins a new one.
  void closeFigure();

  bool addLine(Point from, Point to);
  bool addLines(std::span<const Point> points);  // at least 2
  bool addBezier(Point p0, Point c1, Point c2, Point p3);
  bool addBeziers(std::span<const Point> points);  // 3n + 1 points, n >= 1
  // Cardinal spline through the points (at least 2), tension 0.5 as GDI+'s default.
  bool addCurve(std::span<const Point> points, double tension = 0.5);
  bool addClosedCurve(std::span<const Point> points, double tension = 0.5);  // at least 3
  // An arc of the ellipse in `box`; a sweep beyond +-360 is cut to a full turn.
  bool addArc(const Rect& box, double startAngle, double sweepAngle);
  // The arc closed through the ellipse's centre, as a figure of its own.
  bool addPie(const Rect& box, double startAngle, double sweepAngle);
  bool addEllipse(const Rect& box);
  bool addRectangle(const Rect& rect);
  bool addPolygon(std::span<const Point> points);  // at least 2, closed
  // Appends the figures of `other`. With `connect`, its first figure continues this path's
  // last figure when that one is still open.
  void addPath(const Path& other, bool connect);

  bool transform(const Matrix& matrix);
  // The smallest rectangle holding the drawn outline (curves by their extrema, not their
  // control points), without any pen. Empty path: all zero.
  Rect bounds() const;

  bool isEmpty() const { return points_.empty(); }
  int figureCount() const;
  // Moves, lines and Béziers: what drawing the path costs (WorkMeter.h).
  int64_t segmentCount() const;
  const std::vector<Point>& points() const { return points_; }
  const std::vector<uint8_t>& types() const { return types_; }
  void reset();

 private:
  void beginSegment(Point first);
  void push(Point p, uint8_t type) {
    points_.push_back(p);
    types_.push_back(type);
  }
  void appendArc(const Rect& box, double startAngle, double sweepAngle, bool joinFirst);

  FillMode fillMode_;
  bool newFigure_ = true;
  std::vector<Point> points_;
  std::vector<uint8_t> types_;
};

}  // namespace vy::gfx
