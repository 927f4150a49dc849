/*
 * Tests a pen's numbers before assigning them, so a false return means the field is unchanged. The
 * constructor goes through the same width test as later calls.
 */
#include "Pen.h"

#include <algorithm>
#include <cmath>

#include "GfxLog.h"

namespace vy::gfx {

// width_ gets 1 first because setWidth may refuse the argument, and the pen must then still hold a
// defined width.
Pen::Pen(Color color, double width) : color_(color), width_(1.0) { setWidth(width); }

bool Pen::setWidth(double width) {
  if (!std::isfinite(width) || width < 0) {
    logWarn("Pen", "setWidth", "refused: negative or not finite");
    return false;
  }
  width_ = width;
  return true;
}

bool Pen::setMiterLimit(double limit) {
  if (!std::isfinite(limit)) {
    logWarn("Pen", "setMiterLimit", "refused: not finite");
    return false;
  }
  miterLimit_ = std::max(limit, 1.0);  // as GDI+: a smaller limit counts as 1
  return true;
}

void Pen::setLineCap(LineCap start, LineCap end, DashCap dash) {
  startCap_ = start;
  endCap_ = end;
  dashCap_ = dash;
}

bool Pen::setDashPattern(std::vector<double> pattern) {
  // An empty pattern passes, since any_of finds nothing in it, and so turns dashing off.
  if (std::any_of(pattern.begin(), pattern.end(),
                  [](double d) { return !std::isfinite(d) || d <= 0; })) {
    logWarn("Pen", "setDashPattern", "refused: an entry is not a positive number");
    return false;
  }
  dashPattern_ = std::move(pattern);
  return true;
}

bool Pen::setDashOffset(double offset) {
  if (!std::isfinite(offset)) {
    logWarn("Pen", "setDashOffset", "refused: not finite");
    return false;
  }
  dashOffset_ = offset;
  return true;
}

}  // namespace vy::gfx
