/*
 * Multiplies affine matrices and builds paths figure by figure. A drawing call passes its own
 * starting point, which counts only when no figure is open; otherwise the segment continues the
 * last figure. Closing a figure or appending a path ends the open one.
 */
#include "uGeometry.h"

#include <cmath>

namespace vy {

Matrix3x2 Matrix3x2::compose(const Matrix3x2& a, const Matrix3x2& b) {
  Matrix3x2 r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

bool Matrix3x2::isFinite() const {
  return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
         std::isfinite(dx) && std::isfinite(dy);
}

void PathGeometry::moveTo(PointD p) {
  if (hasOpenFigure() && figures.back().segments.empty()) {
    figures.back().start = p;
    return;
  }
  figures.push_back(PathFigure{p, {}, false});
  open_ = true;
}

PathFigure& PathGeometry::openFigure(PointD from) {
  if (!hasOpenFigure()) moveTo(from);
  return figures.back();
}

void PathGeometry::lineTo(PointD from, PointD to) {
  openFigure(from).segments.push_back({PathSegment::Kind::Line, {}, {}, to});
}

void PathGeometry::bezierTo(PointD from, PointD c1, PointD c2, PointD to) {
  openFigure(from).segments.push_back({PathSegment::Kind::Bezier, c1, c2, to});
}

void PathGeometry::closeFigure() {
  if (!hasOpenFigure()) return;
  // A figure that got a start but no segment is dropped instead of being stored as closed.
  if (figures.back().segments.empty()) {
    figures.pop_back();
  } else {
    figures.back().closed = true;
  }
  open_ = false;
}

void PathGeometry::addPath(const PathGeometry& other) {
  for (const PathFigure& f : other.figures) figures.push_back(f);
  // Otherwise the next lineTo would extend the last appended figure if that one was unclosed.
  open_ = false;
}

}  // namespace vy
