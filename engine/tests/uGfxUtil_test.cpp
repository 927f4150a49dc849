#include "uGfxUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GfxLog.h"
#include "LogLines.h"

namespace vy {
namespace {

using ::testing::ElementsAre;

TEST(GfxUtilTest, GeometryBecomesALayerPathWithItsFigures) {
  PathGeometry g;
  g.fillMode = PathFillMode::Winding;
  g.moveTo({0, 0});
  g.lineTo({0, 0}, {10, 0});
  g.bezierTo({10, 0}, {10, 5}, {5, 10}, {0, 10});
  g.closeFigure();
  g.moveTo({50, 50});  // a figure without segments draws nothing
  g.moveTo({20, 20});
  g.lineTo({20, 20}, {30, 30});

  const gfx::Path p = toGfxPath(g);
  EXPECT_EQ(p.fillMode(), gfx::FillMode::Winding);
  EXPECT_EQ(p.figureCount(), 2);
  EXPECT_THAT(p.types(), ElementsAre(gfx::Path::Start, gfx::Path::Line, gfx::Path::Bezier,
                                     gfx::Path::Bezier, gfx::Path::Bezier | gfx::Path::CloseFlag,
                                     gfx::Path::Start, gfx::Path::Line));

  // And back: the same figures.
  PathGeometry back;
  appendToGeometry(p, back, false);
  ASSERT_EQ(back.figures.size(), 2u);
  EXPECT_TRUE(back.figures[0].closed);
  ASSERT_EQ(back.figures[0].segments.size(), 2u);
  EXPECT_EQ(back.figures[0].segments[1].kind, PathSegment::Kind::Bezier);
  EXPECT_EQ(back.figures[0].segments[1].c2, (PointD{5, 10}));
  EXPECT_FALSE(back.figures[1].closed);
}

TEST(GfxUtilTest, ConnectJoinsOnlyAnOpenLastFigure) {
  gfx::Path open;
  const gfx::Point line[] = {{0, 0}, {10, 0}};
  open.addLines(line);
  gfx::Path square;
  square.addRectangle({20, 0, 10, 10});

  PathGeometry g;
  appendToGeometry(open, g, true);
  appendToGeometry(square, g, true);
  ASSERT_EQ(g.figures.size(), 1u);  // the square continues the open line
  EXPECT_TRUE(g.figures[0].closed);
  EXPECT_EQ(g.figures[0].segments.size(), 1u + 1u + 3u);  // line, join, square's sides

  appendToGeometry(square, g, true);  // the last figure is closed now: a figure of its own
  EXPECT_EQ(g.figures.size(), 2u);
}

TEST(GfxUtilTest, DrawingLayerWarningsReachTheLog) {
  test::LogLines lines;
  connectDrawingLog();
  gfx::Matrix m;
  EXPECT_FALSE(m.rotate(std::nan("")));
  gfx::setLogSink(nullptr);
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_THAT(lines.lines()[0], ::testing::StartsWith("WARN [Matrix]"));
}

}  // namespace
}  // namespace vy
