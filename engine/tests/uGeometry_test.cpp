#include "uGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace vy {
namespace {

TEST(GeometryTest, ComposeAppliesTheFirstMatrixFirst) {
  Matrix3x2 scale{2, 0, 0, 3, 0, 0};
  Matrix3x2 move{1, 0, 0, 1, 10, 20};
  EXPECT_EQ(Matrix3x2::compose(scale, move).map({1, 1}), (PointD{12, 23}));
  EXPECT_EQ(Matrix3x2::compose(move, scale).map({1, 1}), (PointD{22, 63}));
  Matrix3x2 m = move;
  m.prepend(scale);
  EXPECT_EQ(m, Matrix3x2::compose(scale, move));
  EXPECT_TRUE(m.isFinite());
  m.dx = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(m.isFinite());
}

TEST(GeometryTest, FiguresOfAPath) {
  PathGeometry path;
  path.lineTo({0, 0}, {5, 0});  // no figure yet: one starts at the given point
  path.moveTo({1, 1});
  path.moveTo({2, 2});  // a bare move is replaced by the next one
  path.lineTo({2, 2}, {3, 3});
  path.closeFigure();
  path.bezierTo({2, 2}, {4, 4}, {5, 5}, {6, 6});  // after a close a new figure starts
  path.moveTo({9, 9});
  path.closeFigure();  // a figure without segments is dropped when closed
  ASSERT_EQ(path.figures.size(), 3u);
  EXPECT_EQ(path.figures[0].start, (PointD{0, 0}));
  EXPECT_FALSE(path.figures[0].closed);
  EXPECT_EQ(path.figures[1].start, (PointD{2, 2}));
  EXPECT_TRUE(path.figures[1].closed);
  EXPECT_EQ(path.figures[2].start, (PointD{2, 2}));
  EXPECT_EQ(path.figures[2].segments[0].kind, PathSegment::Kind::Bezier);

  PathGeometry other;
  other.addPath(path);
  other.lineTo({7, 7}, {8, 8});  // added figures are not continued
  EXPECT_EQ(other.figures.size(), 4u);
  EXPECT_EQ(other.figures[3].start, (PointD{7, 7}));
}

}  // namespace
}  // namespace vy
