/*
 * Builds up one transformation matrix, either from single calls or by parsing a transform text.
 * Each setter forms a matrix and passes it to apply, which multiplies it into the accumulated one,
 * so the order of calls matters. A non-finite factor or product marks the list unusable, and later
 * good functions do not clear that here.
 */
#include "uTransformList.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "uCss.h"
#include "uLog.h"
#include "uStrUtils.h"
#include "uTypeConv.h"

namespace vy {

namespace {

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

// The tangent has no finite value at these angles, so the skews leave the matrix alone. 270 / 90 =
// 3 is odd and matches; 180 / 90 = 2 does not.
bool isOddMultipleOf90(float deg) {
  double r = std::fabs(static_cast<double>(deg) / 90.0);
  return r == std::floor(r) && std::fmod(r, 2.0) == 1.0;
}

}  // namespace

void TTransformList::apply(const gfx::Matrix& function) {
  // Refused here, not by the matrix, so that the element's one warning says it.
  if (!function.isFinite() || !matrix.multiply(function) || !matrix.isFinite()) usable_ = false;
}

void TTransformList::SetTranslate(float x, float y) { apply(gfx::Matrix(1, 0, 0, 1, x, y)); }

void TTransformList::SetRotate(float angle) {
  double a = radians(angle);
  double c = std::cos(a), s = std::sin(a);
  apply(gfx::Matrix(c, s, -s, c, 0, 0));
}

void TTransformList::SetScale(float x, float y) {
  if (log.isTrace) log.start("TTransformList", "scale.", vstr(x) + "/" + vstr(y));
  // A zero y means uniform scaling: (2, 0) scales by 2 on both axes.
  if (y == 0) y = x;
  apply(gfx::Matrix(x, 0, 0, y, 0, 0));
  if (log.isTrace) log.fin("TTransformList", "scale.");
}

void TTransformList::SetMatrix(float m11, float m12, float m21, float m22, float dx, float dy) {
  apply(gfx::Matrix(m11, m12, m21, m22, dx, dy));
}

void TTransformList::SetSkewX(float deg) {
  if (isOddMultipleOf90(deg)) return;
  apply(gfx::Matrix(1, 0, std::tan(radians(deg)), 1, 0, 0));
}

void TTransformList::SetSkewY(float deg) {
  if (isOddMultipleOf90(deg)) return;
  apply(gfx::Matrix(1, std::tan(radians(deg)), 0, 1, 0, 0));
}

size_t TTransformList::setTransform(std::string_view v, const CCss& css, size_t limit, bool* cut) {
  // The functions still to read, each of the form name(args): a view that moves past each one.
  std::string_view text = v;
  size_t read = 0;
  for (;;) {
    text = blankTrimmed(text);
    const size_t open = text.find('(');
    const size_t close = text.find(')');
    if (open == 0 || open == std::string_view::npos || close == std::string_view::npos) break;
    // Tested only once another function is found, so with a limit of 2, two functions leave cut
    // untouched and a third sets it.
    if (read == limit) {
      if (cut) *cut = true;
      break;
    }
    ++read;
    const std::string_view name = text.substr(0, open);
    const StringList args =
        close > open ? splitCommaText(text.substr(open + 1, close - open - 1)) : StringList();
    text = text.substr(close + 1);
    // Other functions are skipped but still count towards the limit and the returned total.
    if (name != "matrix" || args.size() != 6) continue;
    float m[6];
    for (size_t i = 0; i < 4; ++i) {
      const double number = strToFloatDefault(args[i], 0);
      // Narrowing a double beyond float range is undefined, so the range is checked first; a NaN
      // fails this comparison too.
      m[i] = std::fabs(number) <= std::numeric_limits<float>::max()
                 ? static_cast<float>(number)
                 : std::numeric_limits<float>::quiet_NaN();  // refused by SetMatrix
    }
    // The offsets go through the style's length conversion, unlike the four plain factors.
    m[4] = css.toMMM(args[4]);
    m[5] = css.toMMM(args[5]);
    if (css.isOutOfRange(args[4]) || css.isOutOfRange(args[5])) refuse();
    SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    if (log.isDebug)
      log.trace("TTransformList", "setTransform.matrix",
                vstr(m[0]) + "," + vstr(m[1]) + "," + vstr(m[2]) + "," + vstr(m[3]) + "," +
                    vstr(m[4]) + "," + vstr(m[5]));
  }
  return read;
}

}  // namespace vy
