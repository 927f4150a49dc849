/*
 * Each operation checks its arguments, builds the matrix of that one step and passes it to
 * `multiply`, which picks the side it is composed on. Checks come before the assignment to
 * `*this`, so a refused call changes nothing; `refuse` logs and yields the false that the caller
 * returns. `invert` has no such step and replaces the six values itself.
 */
#include "Matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "GfxLog.h"

namespace vy::gfx {
namespace {

bool allFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool refuse(const char* what) {
  logWarn("Matrix", what, "refused: not a finite value");
  return false;
}

// Exact values at multiples of 90 degrees keep axis-aligned drawing on whole pixels.
void sinCos(double degrees, double& s, double& c) {
  double turns = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its argument: -90 becomes 270 here and so meets its exact case below.
  if (turns < 0) turns += 360.0;
  if (turns == 0) {
    s = 0;
    c = 1;
    return;
  }
  if (turns == 90) {
    s = 1;
    c = 0;
    return;
  }
  if (turns == 180) {
    s = 0;
    c = -1;
    return;
  }
  if (turns == 270) {
    s = -1;
    c = 0;
    return;
  }
  const double r = degrees * std::numbers::pi / 180.0;
  s = std::sin(r);
  c = std::cos(r);
}

}  // namespace

Matrix operator*(const Matrix& a, const Matrix& b) {
  return Matrix(a.m11() * b.m11() + a.m12() * b.m21(), a.m11() * b.m12() + a.m12() * b.m22(),
                a.m21() * b.m11() + a.m22() * b.m21(), a.m21() * b.m12() + a.m22() * b.m22(),
                a.dx() * b.m11() + a.dy() * b.m21() + b.dx(),
                a.dx() * b.m12() + a.dy() * b.m22() + b.dy());
}

bool Matrix::isIdentity() const { return *this == Matrix(); }

bool Matrix::isFinite() const { return allFinite({m11_, m12_, m21_, m22_, dx_, dy_}); }

bool Matrix::isInvertible() const {
  if (!isFinite()) return false;
  const double det = determinant();
  // The determinant is a product of two entries, so its limit grows with the square of the
  // largest: a uniform scale of 1e-5 passes (1e-10 against 1e-22), while scales of 1 and 1e-13
  // fail.
  const double scale =
      std::max({std::fabs(m11_), std::fabs(m12_), std::fabs(m21_), std::fabs(m22_)});
  return det != 0 && std::isfinite(1.0 / det) && std::fabs(det) > 1e-12 * scale * scale;
}

// The left factor acts first on a row vector. On a scale by 2, translate(10, 0) gives dx 20
// prepended and 10 appended.
bool Matrix::multiply(const Matrix& other, MatrixOrder order) {
  if (!other.isFinite()) return refuse("multiply");
  *this = order == MatrixOrder::Prepend ? other * *this : *this * other;
  return true;
}

bool Matrix::translate(double dx, double dy, MatrixOrder order) {
  if (!allFinite({dx, dy})) return refuse("translate");
  return multiply(Matrix(1, 0, 0, 1, dx, dy), order);
}

bool Matrix::scale(double sx, double sy, MatrixOrder order) {
  if (!allFinite({sx, sy})) return refuse("scale");
  return multiply(Matrix(sx, 0, 0, sy, 0, 0), order);
}

bool Matrix::rotate(double degrees, MatrixOrder order) {
  if (!allFinite({degrees})) return refuse("rotate");
  double s, c;
  sinCos(degrees, s, c);
  return multiply(Matrix(c, s, -s, c, 0, 0), order);
}

bool Matrix::rotateAt(double degrees, Point centre, MatrixOrder order) {
  if (!allFinite({degrees, centre.x, centre.y})) return refuse("rotateAt");
  // Appended steps run in reading order: centre to the origin, turn, back. An overflow on the way
  // is caught by the final `multiply`, before this matrix changes.
  Matrix m(1, 0, 0, 1, -centre.x, -centre.y);
  m.rotate(degrees, MatrixOrder::Append);
  m.translate(centre.x, centre.y, MatrixOrder::Append);
  return multiply(m, order);
}

bool Matrix::shear(double shearX, double shearY, MatrixOrder order) {
  if (!allFinite({shearX, shearY})) return refuse("shear");
  // shearX sits in m21, so x' = x + shearX * y.
  return multiply(Matrix(1, shearY, shearX, 1, 0, 0), order);
}

bool Matrix::invert() {
  if (!isInvertible()) {
    logWarn("Matrix", "invert", "refused: singular or not finite");
    return false;
  }
  const double det = determinant();
  // The new offset is the old one sent through the inverted linear part and negated: scale 2 with
  // dx 10 gives 0.5 and -5, taking 20 back to 5.
  const double a = m22_ / det, b = -m12_ / det, c = -m21_ / det, d = m11_ / det;
  *this = Matrix(a, b, c, d, -(dx_ * a + dy_ * c), -(dx_ * b + dy_ * d));
  return true;
}

Point Matrix::transform(Point p) const {
  return {m11_ * p.x + m21_ * p.y + dx_, m12_ * p.x + m22_ * p.y + dy_};
}

Point Matrix::transformVector(Point v) const {
  return {m11_ * v.x + m21_ * v.y, m12_ * v.x + m22_ * v.y};
}

void Matrix::transform(std::span<Point> points) const {
  for (Point& p : points) p = transform(p);
}

}  // namespace vy::gfx
