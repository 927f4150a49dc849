/*
 * Converts length texts to tenths of a millimetre and sets up the values a style starts from. A
 * root style gets its defaults from the constructor, while a child's comes from `inherit`, which
 * starts at zero and copies a chosen set of parent values. `toMMM` and `isOutOfRange` both read a
 * text through `lengthOf`, so they agree on units. The result depends on the style's current dpi,
 * font size, full width, full height and direction, so those must be in place before a length is
 * read.
 */
#include "uCss.h"

#include <cmath>
#include <limits>

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

namespace {

// Built inside a local static, so the first call fills it once, even when several threads arrive
// together, and later calls share it.
const StringList& fontStretchTable() {
  static const StringList table = [] {
    StringList t;
    for (const char* item : {"ultra-condensed=0.3", "extra-condensed=0.5", "condensed=0.6",
                             "semi-condensed=0.7", "normal=1.0", "semi-expanded=1.4",
                             "expanded=1.7", "extra-expanded=2.0", "ultra-expanded=3.0"})
      t.add(item);
    return t;
  }();
  return table;
}

// Black comes from the zero colour factors. The alpha has to be set here because a new paint has
// alpha 0, which would make it fully transparent.
RSvgColor blackPaint(EnumSvgColorStatus status) {
  RSvgColor paint;
  paint.status = status;
  paint.alpha = 255;
  return paint;
}

}  // namespace

void CCss::init() { fontStretchTable(); }

CCss::CCss() {
  init();
  x = {0};
  y = {0};
  img_opacity = 1.0;
  dpi = kDefaultDpi;
  x2_raw = y2_raw = 1.0;
  sodipodi_linespacing = 1.0;
  strokeWidth = 2.5;
  solid_color = blackPaint(COLOR_STATUS_SOLID);
  fill = blackPaint(COLOR_STATUS_SOLID);
  stroke = blackPaint(COLOR_STATUS_NONE);
  font_strech = 1.0;
  font_family = "ＭＳ ゴシック";
  gradientUnits = GRAD_UNIT_objectBoundingBox;
  visibility = true;
  display = true;
  viewBoxWidthRatio = viewBoxHeightRatio = 1.0;
}

// A value reaches the child because it is copied here. A new member that children should inherit
// needs its own line, and `inheritedBytes` must count it too when it is a list or a text.
CCss CCss::inherit(const CCss& p) {
  init();
  // Starts from the members' own initialisers instead of the root defaults, so whatever is not
  // copied below, such as width, dx or the path data, is zero or empty in the child.
  CCss c{Zero{}};
  // With the flag set the position lists stay behind and the child's are empty, which `getX` and
  // `getY` read as 0. The flag itself is copied further down.
  if (!p.isRefXY) {
    c.x = p.x;
    c.y = p.y;
  }
  c.img_opacity = p.img_opacity;
  c.dpi = p.dpi;
  c.letter_spacing = p.letter_spacing;
  c.cx = p.cx;
  c.cy = p.cy;
  c.cx_raw = p.cx_raw;
  c.cy_raw = p.cy_raw;
  c.rx = p.rx;
  c.ry = p.ry;
  c.rx_raw = p.rx_raw;
  c.ry_raw = p.ry_raw;
  c.x1 = p.x1;
  c.y1 = p.y1;
  c.x2 = p.x2;
  c.y2 = p.y2;
  c.x1_raw = p.x1_raw;
  c.y1_raw = p.y1_raw;
  c.x2_raw = p.x2_raw;
  c.y2_raw = p.y2_raw;
  c.sodipodi_linespacing = p.sodipodi_linespacing;
  c.strokeWidth = p.strokeWidth;
  c.fontSize = p.fontSize;
  c.fullWidth = p.fullWidth;
  c.fullHeight = p.fullHeight;
  c.isClipSettingMode = p.isClipSettingMode;
  c.clipPath = p.clipPath;
  c.solid_color = p.solid_color;
  c.fill = p.fill;
  c.stroke = p.stroke;
  c.writing_mode = p.writing_mode;
  c.font_strech = p.font_strech;
  c.text_anchor = p.text_anchor;
  c.textDirection = p.textDirection;
  c.text_decoration = p.text_decoration;
  c.font_family = p.font_family;
  c.gradientUnits = p.gradientUnits;
  c.visibility = p.visibility;
  c.display = p.display;
  c.viewBoxWidthRatio = p.viewBoxWidthRatio;
  c.viewBoxHeightRatio = p.viewBoxHeightRatio;
  c.distance = p.distance;
  c.sweepAngle = p.sweepAngle;
  c.startAngle = p.startAngle;
  c.isRefXY = p.isRefXY;
  return c;
}

// Has to mirror `inherit`, including its `isRefXY` test. With 8-byte doubles, a 9-byte family
// name, two x and one y give 9 + 3 * 8 = 33.
size_t CCss::inheritedBytes(const CCss& p) {
  const size_t positions = p.isRefXY ? 0 : (p.x.size() + p.y.size()) * sizeof(double);
  return p.font_family.size() + positions;
}

namespace {
// False for infinity and for NaN as well, since a comparison with NaN fails.
bool fitsSingle(double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }
}  // namespace

float CCss::toMMM(std::string_view v) const {
  // A length too large for single precision counts as unreadable, like any other bad number.
  const double length = lengthOf(v);
  return fitsSingle(length) ? static_cast<float>(length) : 0.0f;
}

bool CCss::isOutOfRange(std::string_view v) const {
  bool huge = false;
  const double length = lengthOf(v, &huge);
  return huge || !fitsSingle(length);
}

double CCss::lengthOf(std::string_view v, bool* huge) const {
  auto number = [huge](std::string_view t) {
    // The flag is set here and not cleared, so the caller starts it at false.
    if (huge && isHugeNumber(t)) *huge = true;
    return strToFloatDefault(t, 0);
  };
  const size_t n = v.size();
  double result = 0;
  bool done = false;
  // "50%" with a full width of 2100 gives 1050. The direction picks the reference, so a vertical
  // length needs `DIRECTION_Y` set around the call.
  if (n >= 2 && v.back() == '%') {
    double fraction = number(v.substr(0, n - 1)) / 100;
    double reference = direction == DIRECTION_Y ? fullHeight : fullWidth;
    result = fraction * reference;
    if (log.isTrace)
      log.trace("CCss", "toMMM.", vstr(result) + "/" + vstr(fraction) + "/" + vstr(fullWidth));
    done = true;
  } else if (n >= 3) {
    std::string unit = upperAscii(v.substr(n - 2));
    double value = number(v.substr(0, n - 2));
    done = true;
    if (unit == "EM") {
      // The font size is already in tenths of a millimetre: "2em" at 100 gives 200.
      result = value * fontSize;
    } else if (unit == "MM") {
      result = value * 10;
    } else if (unit == "CM") {
      result = value * 100;
    } else if (unit == "PX") {
      // An inch is 254 tenths of a millimetre, so "96px" at 96 dpi gives 254. A dpi of 0 gives 0
      // instead of a division by zero.
      result = dpi > 0 ? value / dpi * 254 : 0;
    } else if (unit == "IN") {
      result = value * 254;
    } else {
      // The last two characters were no unit, as in "100", so the whole text is read again as a
      // bare number.
      done = false;
    }
  }
  if (!done) result = dpi > 0 ? number(v) / dpi * 254 : 0;
  return result;
}

std::string CCss::convertFontStretch(std::string_view v) {
  const StringList& table = fontStretchTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table.name(i) == v) return table.valueFromIndex(i);
  return {};
}

// Past the end the last position repeats: with x = {10, 20}, index 5 gives 20. The offsets in
// `getDx` and `getDy` give 0 there instead.
double CCss::getX(size_t index) const {
  if (x.empty()) return 0;
  return index < x.size() ? x[index] : x.back();
}

double CCss::getY(size_t index) const {
  if (y.empty()) return 0;
  return index < y.size() ? y[index] : y.back();
}

double CCss::getDx(size_t index) const { return index < dx.size() ? dx[index] : 0; }

double CCss::getDy(size_t index) const { return index < dy.size() ? dy[index] : 0; }

}  // namespace vy
