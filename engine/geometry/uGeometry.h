#pragma once
// Plain geometry of the engine: points, the 3x2 matrix of transformations and paths made of
// figures of lines and cubic Béziers. The readers of transforms and path data produce these;
// the drawing layer turns them into its own objects.

#include <vector>

namespace vy {

struct PointD {
  double x = 0;
  double y = 0;
  friend bool operator==(const PointD&, const PointD&) = default;
};

// An affine transformation: a point (x, y) maps to
// (m11·x + m21·y + dx, m12·x + m22·y + dy).
struct Matrix3x2 {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  PointD map(PointD p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
  // `first` acts on a point, then `then`.
  static Matrix3x2 compose(const Matrix3x2& first, const Matrix3x2& then);
  // The operation acts on coordinates before everything already in this matrix.
  void prepend(const Matrix3x2& op) { *this = compose(op, *this); }
  bool isIdentity() const { return *this == Matrix3x2{}; }
  bool isFinite() const;
  friend bool operator==(const Matrix3x2&, const Matrix3x2&) = default;
};

enum class PathFillMode { Alternate, Winding };

struct PathSegment {
  enum class Kind { Line, Bezier };
  Kind kind = Kind::Line;
  PointD c1, c2;  // control points of a Bézier
  PointD to;
};

// One connected outline. A closed figure ends with an edge back to `start`; a figure without
// segments draws nothing.
struct PathFigure {
  PointD start;
  std::vector<PathSegment> segments;
  bool closed = false;
};

class PathGeometry {
 public:
  PathFillMode fillMode = PathFillMode::Alternate;
  std::vector<PathFigure> figures;

  // Starts a new figure at p; an open figure without segments is replaced.
  void moveTo(PointD p);
  // Lines and curves continue the open figure; without one they start a figure at `from`.
  void lineTo(PointD from, PointD to);
  void bezierTo(PointD from, PointD c1, PointD c2, PointD to);
  // Closes the open figure; the next segment starts a new one.
  void closeFigure();
  // Appends every figure of another path; its figures stay separate.
  void addPath(const PathGeometry& other);
  bool empty() const { return figures.empty(); }

 private:
  PathFigure& openFigure(PointD from);
  bool hasOpenFigure() const { return !figures.empty() && !figures.back().closed && open_; }
  bool open_ = false;
};

}  // namespace vy
