/*
 * Checks how Matrix composes, inverts and rejects transforms, mostly by mapping points and
 * comparing the results within 1e-9. Exact matrix equality is kept for right-angle rotation and
 * for refused calls, which must change nothing. Captured logs bound how many warnings those
 * refusals produce.
 */
#include "Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

void expectPoint(Point actual, Point expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(MatrixTest, PrependActsFirstAppendActsLast) {
  Matrix prepend;
  prepend.translate(100, 0);
  prepend.rotate(90);  // prepend: rotate the point, then translate
  expectPoint(prepend.transform({10, 0}), {100, 10});

  Matrix append;
  append.translate(100, 0);
  append.rotate(90, MatrixOrder::Append);  // translate, then rotate the result
  // (10, 0) moves to (110, 0), then turns about the origin to (0, 110).
  expectPoint(append.transform({10, 0}), {0, 110});
}

TEST(MatrixTest, RotationsAreClockwiseDegreesAndExactAtRightAngles) {
  Matrix m;
  m.rotate(90);
  EXPECT_EQ(m, Matrix(0, 1, -1, 0, 0, 0));  // exact, no 6e-17 residue
  Matrix r;
  r.rotateAt(180, {50, 50});
  expectPoint(r.transform({60, 50}), {40, 50});
  Matrix s;
  s.rotate(30);
  expectPoint(s.transform({1, 0}), {std::cos(M_PI / 6), std::sin(M_PI / 6)});
  Matrix sh;
  sh.shear(2, 0);
  // x gains twice y: 1 + 2 * 1 = 3.
  expectPoint(sh.transform({1, 1}), {3, 1});
}

TEST(MatrixTest, InvertRoundTripsAndRefusesSingular) {
  Matrix m(2, 1, -1, 3, 10, -5);
  Matrix inv = m;
  ASSERT_TRUE(inv.invert());
  // The determinant is 7; m sends (7, 9) to (15, 29).
  expectPoint(inv.transform(m.transform({7, 9})), {7, 9});

  test::LogCapture log;
  Matrix singular(1, 2, 2, 4, 0, 0);
  EXPECT_FALSE(singular.invert());
  EXPECT_EQ(singular, Matrix(1, 2, 2, 4, 0, 0));  // unchanged
  Matrix zero;
  zero.scale(0, 1);
  EXPECT_FALSE(zero.isInvertible());
  EXPECT_FALSE(Matrix(1, 0, 0, 1, NAN, 0).isInvertible());
  // One warning in total for the refused inversion, the zero scale and both queries.
  EXPECT_EQ(log.warnings().size(), 1u);
}

TEST(MatrixTest, NonFiniteArgumentsLeaveTheMatrixUnchanged) {
  test::LogCapture log;
  const double inf = std::numeric_limits<double>::infinity();
  Matrix m;
  // Starting away from identity exposes a refusal that resets the matrix.
  m.translate(5, 6);
  const Matrix before = m;
  EXPECT_FALSE(m.translate(NAN, 0));
  EXPECT_FALSE(m.scale(inf, 1));
  EXPECT_FALSE(m.rotate(NAN));
  EXPECT_FALSE(m.rotateAt(10, {inf, 0}));
  EXPECT_FALSE(m.multiply(Matrix(1, 0, 0, 1, NAN, 0)));
  EXPECT_EQ(m, before);
  EXPECT_EQ(log.warnings().size(), 5u);
}

}  // namespace
}  // namespace vy::gfx
