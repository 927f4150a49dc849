#pragma once
// A 3x2 affine matrix in the GDI+ convention: a point is a row vector, so
//   x' = m11 x + m21 y + dx,   y' = m12 x + m22 y + dy.
// Every operation composes in prepend order unless told otherwise: the new operation acts
// first, in the coordinates the matrix maps from (like nesting an SVG transform inside the
// current one). Append order applies it after the matrix. Angles are in degrees, positive
// angles turn clockwise on a y-down page.
//
// Operations refuse non-finite arguments and `invert` refuses a singular matrix: they log,
// leave the matrix unchanged and return false.

#include <span>

#include "Geometry.h"

namespace vy::gfx {

enum class MatrixOrder { Prepend, Append };

class Matrix {
 public:
  Matrix() = default;
  Matrix(double m11, double m12, double m21, double m22, double dx, double dy)
      : m11_(m11), m12_(m12), m21_(m21), m22_(m22), dx_(dx), dy_(dy) {}

  double m11() const { return m11_; }
  double m12() const { return m12_; }
  double m21() const { return m21_; }
  double m22() const { return m22_; }
  double dx() const { return dx_; }
  double dy() const { return dy_; }

  bool isIdentity() const;
  bool isFinite() const;
  // Finite with a determinant that is not (nearly) zero.
  bool isInvertible() const;
  double determinant() const { return m11_ * m22_ - m12_ * m21_; }

  bool multiply(const Matrix& other, MatrixOrder order = MatrixOrder::Prepend);
  bool translate(double dx, double dy, MatrixOrder order = MatrixOrder::Prepend);
  bool scale(double sx, double sy, MatrixOrder order = MatrixOrder::Prepend);
  bool rotate(double degrees, MatrixOrder order = MatrixOrder::Prepend);
  // Rotation about `centre` (in the coordinates the rotation acts in).
  bool rotateAt(double degrees, Point centre, MatrixOrder order = MatrixOrder::Prepend);
  bool shear(double shearX, double shearY, MatrixOrder order = MatrixOrder::Prepend);
  bool invert();
  void reset() { *this = Matrix(); }

  Point transform(Point p) const;
  // A distance vector: no translation.
  Point transformVector(Point v) const;
  void transform(std::span<Point> points) const;

  friend bool operator==(const Matrix&, const Matrix&) = default;

 private:
  double m11_ = 1, m12_ = 0, m21_ = 0, m22_ = 1, dx_ = 0, dy_ = 0;
};

// a then b: the product a x b in row-vector form.
Matrix operator*(const Matrix& a, const Matrix& b);

}  // namespace vy::gfx
