#pragma once
// The transformation of one drawing element as one matrix, with the operations of the
// drawing format's transform functions. Every operation is prepended: it acts on the
// element's coordinates before everything already in the matrix.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Matrix.h"

namespace vy {

class CCss;

class TTransformList {
 public:
  const gfx::Matrix& getMatrix() const { return matrix; }
  TTransformList clone() const { return *this; }
  // False once a function could not be applied (a number or a product that is not finite):
  // the matrix is then not the element's, and neither it nor any child of it may be drawn.
  bool usable() const { return usable_ && matrix.isFinite(); }
  // A function whose numbers cannot be used (a length too large to read) was met.
  void refuse() { usable_ = false; }

  void SetTranslate(float x, float y);
  // Degrees; positive turns the x axis towards the y axis.
  void SetRotate(float angle);
  // A y of 0 scales by x in both directions.
  void SetScale(float x, float y);
  void SetMatrix(float m11, float m12, float m21, float m22, float dx, float dy);
  // Shears whose tangent is infinite (odd multiples of 90 degrees) add nothing.
  void SetSkewX(float deg);
  void SetSkewY(float deg);
  // Reads the "matrix" functions of a "gradientTransform" value; other functions are skipped.
  // Reads at most `limit` functions (`cut`, when given, tells whether more were left) and
  // returns how many it read.
  size_t setTransform(std::string_view v, const CCss& css, size_t limit = SIZE_MAX,
                      bool* cut = nullptr);
  void BeginTransform() {}
  void EndTransform() {}
  void Return() {}

 private:
  void apply(const gfx::Matrix& function);

  gfx::Matrix matrix;
  bool usable_ = true;
};

}  // namespace vy
