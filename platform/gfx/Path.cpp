/*
 * Builds a path as two parallel arrays, points and type bytes, from lines, Béziers, splines, arcs
 * and closed shapes. Input is checked before anything is pushed; splines and arcs are then turned
 * into cubic Béziers. newFigure_ carries the state between calls: while it is set, beginSegment
 * stores a Start point, otherwise it joins the new segment to the last point. The measuring
 * methods at the end read the arrays back and rely on Béziers being stored in threes.
 */
#include "Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "GfxLog.h"

namespace vy::gfx {
namespace {

constexpr double kPi = std::numbers::pi;

bool finitePoints(std::span<const Point> points) {
  return std::all_of(points.begin(), points.end(), [](Point p) { return isFinite(p); });
}

bool refuse(const char* what, const char* why) {
  logWarn("Path", what, why);
  return false;
}

// The ellipse parameter of the point that the ray at `degrees` from the centre meets.
double parameterOf(double degrees, double rx, double ry) {
  // A point at parameter t is (rx cos t, ry sin t), so solving its slope for t swaps the radii.
  // With rx = 2, ry = 1 and 45 degrees, t is atan2(2, 1), about 63.4 degrees, and the point is
  // (0.89, 0.89), on the 45-degree ray.
  const double r = degrees * kPi / 180.0;
  return std::atan2(rx * std::sin(r), ry * std::cos(r));
}

// Widens lo..hi, for one coordinate, by the turning points inside the curve; the caller adds the
// end points. For 0, 1, 1, 0 the derivative has a = 0, b = -2, c = 1, so t = 0.5 and hi rises to
// 0.75, below the control value 1.
void extendByCubic(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  // Roots of the derivative a t^2 + b t + c.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  auto at = [&](double t) {
    if (t <= 0 || t >= 1) return;
    const double u = 1 - t;
    const double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  // Without the square term the formula below would divide by zero; the derivative is then linear,
  // with one root, or constant.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) at(-c / b);
    return;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const double sq = std::sqrt(disc);
  at((-b + sq) / (2 * a));
  at((-b - sq) / (2 * a));
}

}  // namespace

void Path::reset() {
  points_.clear();
  types_.clear();
  newFigure_ = true;
}

void Path::closeFigure() {
  // The flag goes on the last point pushed, and only while a figure is open, so a second call or
  // one right after startFigure changes nothing.
  if (!newFigure_ && !types_.empty()) types_.back() |= CloseFlag;
  newFigure_ = true;
}

void Path::beginSegment(Point first) {
  if (newFigure_ || points_.empty()) {
    push(first, Start);
    // A first point equal to the current end is not stored again, so segments that meet exactly
    // get no zero-length line between them.
    newFigure_ = false;
  } else if (points_.back() != first) {
    push(first, Line);
  }
}

bool Path::addLine(Point from, Point to) {
  const Point pts[] = {from, to};
  return addLines(pts);
}

bool Path::addLines(std::span<const Point> points) {
  if (points.size() < 2) return refuse("addLines", "fewer than 2 points");
  if (!finitePoints(points)) return refuse("addLines", "not a finite value");
  beginSegment(points[0]);
  for (size_t i = 1; i < points.size(); ++i) push(points[i], Line);
  return true;
}

bool Path::addBezier(Point p0, Point c1, Point c2, Point p3) {
  const Point pts[] = {p0, c1, c2, p3};
  return addBeziers(pts);
}

bool Path::addBeziers(std::span<const Point> points) {
  // The size test comes first because size() - 1 would wrap on an empty span. Seven points make
  // two curves; six are refused.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0)
    return refuse("addBeziers", "point count is not 3n + 1");
  if (!finitePoints(points)) return refuse("addBeziers", "not a finite value");
  beginSegment(points[0]);
  for (size_t i = 1; i < points.size(); ++i) push(points[i], Bezier);
  return true;
}

namespace {

// Béziers of a cardinal spline: control points at tension / 3 of the neighbours' chord, which
// makes GDI+'s default tension of 0.5 a Catmull-Rom spline.
std::vector<Point> cardinalBeziers(std::span<const Point> p, double tension, bool closed) {
  const size_t n = p.size();
  const double f = tension / 3.0;
  auto at = [&](long i) -> Point {
    // In C++ % keeps the sign of i, so n is added before the second %: -1 becomes n - 1.
    if (closed) return p[size_t((i % long(n) + long(n)) % long(n))];
    return p[size_t(std::clamp(i, 0L, long(n) - 1))];
  };
  std::vector<Point> out{p[0]};
  // The result has 1 + 3 * segments points, as addBeziers demands: four input points give 10 when
  // open, 13 when closed.
  const size_t segments = closed ? n : n - 1;
  for (size_t s = 0; s < segments; ++s) {
    const long i = long(s);
    const Point a = at(i), b = at(i + 1), prev = at(i - 1), next = at(i + 2);
    out.push_back({a.x + f * (b.x - prev.x), a.y + f * (b.y - prev.y)});
    out.push_back({b.x - f * (next.x - a.x), b.y - f * (next.y - a.y)});
    out.push_back(b);
  }
  return out;
}

}  // namespace

bool Path::addCurve(std::span<const Point> points, double tension) {
  if (points.size() < 2) return refuse("addCurve", "fewer than 2 points");
  if (!finitePoints(points) || !std::isfinite(tension))
    return refuse("addCurve", "not a finite value");
  const auto beziers = cardinalBeziers(points, tension, false);
  return addBeziers(beziers);
}

bool Path::addClosedCurve(std::span<const Point> points, double tension) {
  if (points.size() < 3) return refuse("addClosedCurve", "fewer than 3 points");
  if (!finitePoints(points) || !std::isfinite(tension))
    return refuse("addClosedCurve", "not a finite value");
  startFigure();
  addBeziers(cardinalBeziers(points, tension, true));
  closeFigure();
  return true;
}

void Path::appendArc(const Rect& box, double startAngle, double sweepAngle, bool joinFirst) {
  const double rx = box.width / 2, ry = box.height / 2;
  const double cx = box.x + rx, cy = box.y + ry;
  sweepAngle = std::clamp(sweepAngle, -360.0, 360.0);

  // Walk the sweep in true-angle steps of at most 90 degrees to unwrap the parameter.
  const int steps = std::max(1, int(std::ceil(std::fabs(sweepAngle) / 90.0)));
  const double t0 = parameterOf(startAngle, rx, ry);
  double total = 0;
  if (std::fabs(sweepAngle) >= 360.0) {
    total = sweepAngle > 0 ? 2 * kPi : -2 * kPi;
  } else {
    double prev = t0;
    for (int i = 1; i <= steps; ++i) {
      const double t = parameterOf(startAngle + sweepAngle * i / steps, rx, ry);
      double d = t - prev;
      // atan2 jumps by 2 pi at the negative x axis. A 270-degree sweep from 0 on a circle reads
      // 90, 180, -90 degrees; the last difference, -270, becomes 90 and the total 270.
      if (sweepAngle > 0 && d < 0) d += 2 * kPi;
      if (sweepAngle < 0 && d > 0) d -= 2 * kPi;
      total += d;
      prev = t;
    }
  }

  auto pointAt = [&](double t) { return Point{cx + rx * std::cos(t), cy + ry * std::sin(t)}; };
  const Point first = pointAt(t0);
  if (joinFirst) beginSegment(first);
  else push(first, Line);
  // At most a quarter turn per Bézier. The 1e-9 keeps rounding noise just above a whole number
  // from adding a piece; a zero sweep still gets one, with all its points at the start.
  const int pieces = std::max(1, int(std::ceil(std::fabs(total) / (kPi / 2) - 1e-9)));
  const double step = total / pieces;
  // Scales the tangent at each end to the control arm, about 0.5523 for a quarter turn. It takes
  // the sign of step, so the same pushes serve both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double a = t0 + step * i, b = a + step;
    const Point p0 = pointAt(a), p3 = pointAt(b);
    push({p0.x - k * rx * std::sin(a), p0.y + k * ry * std::cos(a)}, Bezier);
    push({p3.x + k * rx * std::sin(b), p3.y - k * ry * std::cos(b)}, Bezier);
    push(p3, Bezier);
  }
}

bool Path::addArc(const Rect& box, double startAngle, double sweepAngle) {
  if (!box.isFinite() || !std::isfinite(startAngle) || !std::isfinite(sweepAngle))
    return refuse("addArc", "not a finite value");
  if (box.width == 0 || box.height == 0) return refuse("addArc", "empty box");
  appendArc(box, startAngle, sweepAngle, true);
  return true;
}

bool Path::addPie(const Rect& box, double startAngle, double sweepAngle) {
  if (!box.isFinite() || !std::isfinite(startAngle) || !std::isfinite(sweepAngle))
    return refuse("addPie", "not a finite value");
  if (box.width == 0 || box.height == 0) return refuse("addPie", "empty box");
  startFigure();
  push({box.x + box.width / 2, box.y + box.height / 2}, Start);
  // Pushing the centre directly bypasses beginSegment, so the figure must be marked open here or
  // closeFigure would not flag it.
  newFigure_ = false;
  appendArc(box, startAngle, sweepAngle, false);
  closeFigure();
  return true;
}

bool Path::addEllipse(const Rect& box) {
  if (!box.isFinite()) return refuse("addEllipse", "not a finite value");
  if (box.width == 0 || box.height == 0) return refuse("addEllipse", "empty box");
  startFigure();
  appendArc(box, 0, 360, true);
  closeFigure();
  return true;
}

bool Path::addRectangle(const Rect& rect) {
  if (!rect.isFinite()) return refuse("addRectangle", "not a finite value");
  if (rect.width == 0 || rect.height == 0) return refuse("addRectangle", "empty rectangle");
  const Point pts[] = {{rect.x, rect.y},
                       {rect.right(), rect.y},
                       {rect.right(), rect.bottom()},
                       {rect.x, rect.bottom()}};
  return addPolygon(pts);
}

bool Path::addPolygon(std::span<const Point> points) {
  // Tested here, before startFigure, so that a refused polygon does not end the figure that is
  // still open.
  if (points.size() < 2) return refuse("addPolygon", "fewer than 2 points");
  if (!finitePoints(points)) return refuse("addPolygon", "not a finite value");
  startFigure();
  addLines(points);
  closeFigure();
  return true;
}

void Path::addPath(const Path& other, bool connect) {
  if (other.isEmpty()) return;
  const bool join = connect && !newFigure_ && !points_.empty();
  size_t i = 0;
  if (join) {
    // A joined Start point is dropped when it repeats the current end and becomes a line
    // otherwise. One with the close flag is kept, as the flag would be lost with it.
    if (points_.back() == other.points_[0] && !(other.types_[0] & CloseFlag)) i = 1;
    else {
      push(other.points_[0], uint8_t(Line | (other.types_[0] & CloseFlag)));
      i = 1;
    }
  }
  for (; i < other.points_.size(); ++i) push(other.points_[i], other.types_[i]);
  newFigure_ = other.newFigure_ || (types_.back() & CloseFlag);
}

bool Path::transform(const Matrix& matrix) {
  if (!matrix.isFinite()) return refuse("transform", "not a finite matrix");
  matrix.transform(points_);
  return true;
}

Rect Path::bounds() const {
  if (points_.empty()) return {};
  double x0 = points_[0].x, x1 = x0, y0 = points_[0].y, y1 = y0;
  for (size_t i = 0; i < points_.size(); ++i) {
    const Point p = points_[i];
    // The curve starts at the point before it, which exists because a Bézier is pushed only after
    // another point.
    if ((types_[i] & TypeMask) == Bezier) {
      // Béziers come in threes: two control points, then the end point.
      const Point a = points_[i - 1], b = points_[i], c = points_[i + 1], d = points_[i + 2];
      x0 = std::min({x0, a.x, d.x});
      x1 = std::max({x1, a.x, d.x});
      y0 = std::min({y0, a.y, d.y});
      y1 = std::max({y1, a.y, d.y});
      extendByCubic(a.x, b.x, c.x, d.x, x0, x1);
      extendByCubic(a.y, b.y, c.y, d.y, y0, y1);
      i += 2;
      continue;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

int Path::figureCount() const {
  return int(std::count_if(types_.begin(), types_.end(),
                           [](uint8_t t) { return (t & TypeMask) == Start; }));
}

int64_t Path::segmentCount() const {
  const auto beziers = std::count_if(types_.begin(), types_.end(),
                                     [](uint8_t t) { return (t & TypeMask) == Bezier; });
  // An ellipse has 13 points, 12 of them Bézier: 13 - 12 + 4 = 5, a move and four curves. Closing
  // lines are not counted.
  return int64_t(types_.size()) - beziers + beziers / 3;
}

}  // namespace vy::gfx
