#include "Path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/GfxTestSupport.h"

namespace vy::gfx {
namespace {

constexpr double kEps = 1e-9;

// Arc end points lie on the ray at the given angle from the centre (true angles), also on a
// flat ellipse where the ellipse parameter would differ.
TEST(PathTest, ArcAnglesAreTrueAnglesOnTheEllipse) {
  const Rect box{0, 0, 400, 100};  // centre (200, 50), radii 200 and 50
  struct Case {
    double start, sweep;
  } cases[] = {{0, 90}, {45, 30}, {-60, -100}, {200, 300}, {10, 360}};
  for (const auto& c : cases) {
    Path p;
    ASSERT_TRUE(p.addArc(box, c.start, c.sweep));
    for (auto [pt, angle] : {std::pair{p.points().front(), c.start},
                             std::pair{p.points().back(), c.start + c.sweep}}) {
      const double dx = pt.x - 200, dy = pt.y - 50;
      EXPECT_NEAR((dx / 200) * (dx / 200) + (dy / 50) * (dy / 50), 1.0, 1e-9);  // on the ellipse
      const double a = angle * M_PI / 180;
      EXPECT_NEAR(dx * std::sin(a) - dy * std::cos(a), 0, 1e-7) << c.start << "+" << c.sweep;
      EXPECT_GT(dx * std::cos(a) + dy * std::sin(a), 0);  // on the ray, not its opposite
    }
  }
}

TEST(PathTest, PieIsAClosedFigureFromTheCentre) {
  Path p;
  ASSERT_TRUE(p.addPie({0, 0, 200, 200}, 0, 90));
  EXPECT_EQ(p.points().front(), (Point{100, 100}));
  EXPECT_EQ(p.points()[1], (Point{200, 100}));
  EXPECT_TRUE(p.types().back() & Path::CloseFlag);
  EXPECT_EQ(p.figureCount(), 1);
  const Rect b = p.bounds();  // the quarter from three to six o'clock
  EXPECT_NEAR(b.x, 100, kEps);
  EXPECT_NEAR(b.y, 100, kEps);
  EXPECT_NEAR(b.width, 100, kEps);
  EXPECT_NEAR(b.height, 100, kEps);
}

TEST(PathTest, CardinalSplinePassesThroughItsPointsWithTensionControlPoints) {
  const Point pts[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  Path p;
  ASSERT_TRUE(p.addCurve(pts, 0.5));
  ASSERT_EQ(p.points().size(), 10u);  // three Béziers
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.points()[3 * i], pts[i]);
  // Tension 0.5: control points a sixth of the neighbours' chord away (Catmull-Rom).
  EXPECT_NEAR(p.points()[4].x, 100 + (100 - 0) / 6.0, kEps);
  EXPECT_NEAR(p.points()[4].y, 0 + (100 - 0) / 6.0, kEps);
  EXPECT_NEAR(p.points()[1].x, 100 / 6.0, kEps);  // the first end uses its own point

  Path straight;
  straight.addCurve(pts, 0);  // tension 0: control points on the points, straight segments
  EXPECT_EQ(straight.points()[1], pts[0]);
  EXPECT_EQ(straight.points()[2], pts[1]);

  Path closed;
  ASSERT_TRUE(closed.addClosedCurve(pts));
  EXPECT_EQ(closed.points().size(), 13u);  // four Béziers back to the start
  EXPECT_EQ(closed.points().back(), pts[0]);
  EXPECT_TRUE(closed.types().back() & Path::CloseFlag);
}

TEST(PathTest, FiguresContinueUntilStartedOrClosed) {
  Path p;
  p.addLine({0, 0}, {10, 0});
  p.addLine({20, 0}, {30, 0});  // joined by a line from (10, 0)
  EXPECT_EQ(p.figureCount(), 1);
  EXPECT_EQ(p.points().size(), 4u);
  p.startFigure();
  p.addLine({0, 50}, {10, 50});
  EXPECT_EQ(p.figureCount(), 2);
  p.addRectangle({0, 0, 5, 5});
  p.addLine({0, 60}, {10, 60});  // a rectangle is closed: the line starts a new figure
  EXPECT_EQ(p.figureCount(), 4);
}

TEST(PathTest, AddPathConnectsOnlyToAnOpenLastFigure) {
  Path other;
  other.addLine({100, 0}, {100, 100});
  struct Case {
    bool closeFirst, connect;
    int figures;
  } cases[] = {{false, true, 1}, {false, false, 2}, {true, true, 2}};
  for (const auto& c : cases) {
    Path p;
    p.addLine({0, 0}, {50, 0});
    if (c.closeFirst) p.closeFigure();
    p.addPath(other, c.connect);
    EXPECT_EQ(p.figureCount(), c.figures) << c.closeFirst << c.connect;
    EXPECT_EQ(p.points().size(), 4u);
  }
}

TEST(PathTest, BoundsFollowTheCurveNotItsControlPoints) {
  Path e;
  e.addEllipse({10, 20, 100, 50});
  const Rect b = e.bounds();
  EXPECT_NEAR(b.x, 10, kEps);
  EXPECT_NEAR(b.y, 20, kEps);
  EXPECT_NEAR(b.width, 100, kEps);
  EXPECT_NEAR(b.height, 50, kEps);

  Path c;
  c.addBezier({0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_NEAR(c.bounds().height, 75, kEps);  // peak at t = 0.5, control points reach 100

  Path line;
  line.addLine({0, 5}, {100, 5});
  EXPECT_EQ(line.bounds().height, 0);
  EXPECT_EQ(Path().bounds(), Rect{});
}

TEST(PathTest, TransformMovesEveryPoint) {
  Path p;
  p.addRectangle({0, 0, 10, 20});
  Matrix m;
  m.translate(5, 5);
  m.scale(2, 2);
  ASSERT_TRUE(p.transform(m));
  EXPECT_EQ(p.bounds(), (Rect{5, 5, 20, 40}));
  EXPECT_FALSE(p.transform(Matrix(NAN, 0, 0, 1, 0, 0)));
}

TEST(PathTest, DegenerateInputAddsNothing) {
  test::LogCapture log;
  Path p;
  const Point one[] = {{1, 1}};
  const Point nan[] = {{0, 0}, {NAN, 1}};
  const Point five[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  EXPECT_FALSE(p.addLines(one));
  EXPECT_FALSE(p.addLines(nan));
  EXPECT_FALSE(p.addPolygon(one));
  EXPECT_FALSE(p.addCurve(one));
  EXPECT_FALSE(p.addBeziers(five));
  EXPECT_FALSE(p.addRectangle({0, 0, 0, 10}));
  EXPECT_FALSE(p.addEllipse({0, 0, 10, 0}));
  EXPECT_FALSE(p.addArc({0, 0, 10, 10}, NAN, 90));
  EXPECT_FALSE(p.addPie({0, 0, INFINITY, 10}, 0, 90));
  EXPECT_TRUE(p.isEmpty());
  EXPECT_EQ(log.warnings().size(), 9u);
}

}  // namespace
}  // namespace vy::gfx
