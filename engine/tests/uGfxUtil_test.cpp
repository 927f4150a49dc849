/*
 * Checks that a warning from the gfx layer reaches the log once connectDrawingLog has run.
 */
#include "uGfxUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "GfxLog.h"
#include "LogLines.h"
#include "Matrix.h"

namespace vy {
namespace {

TEST(GfxUtilTest, DrawingLayerWarningsReachTheLog) {
  test::LogLines lines;
  connectDrawingLog();
  gfx::Matrix m;
  EXPECT_FALSE(m.rotate(std::nan("")));
  // Reset before the ASSERT, which could return early and leave the sink connected.
  gfx::setLogSink(nullptr);
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_THAT(lines.lines()[0], ::testing::StartsWith("WARN [Matrix]"));
}

}  // namespace
}  // namespace vy
