/*
 * Resolves a paper name to a size through a table of "name=width,height" rows, or takes the user's
 * own lengths, and keeps the ratio in step with the size. Landscape is applied by swapping the
 * stored width and height, so the order of calls matters: setPaperType first, then
 * setPaperOrientation once. Setting the type again restores the unswapped sides, while the
 * recorded orientation stays.
 */
#include "uPaperType.h"

#include <climits>
#include <cmath>

#include "uLog.h"
#include "uStrUtils.h"

namespace vy {

namespace {

constexpr const char* paperTable[] = {
    "A0=8410,11890",
    "A1=5940,8410",
    "A2=4200,5940",
    "A3=2970,4200",
    "A4=2100,2970",
    "A5=1480,2100",
    "A6=1050,1480",
    "A7=740,1050",
    "A8=520,740",
    "A9=370,520",
    "A10=260,370",
    "B0=10300,14560",
    "B1=7280,10300",
    "B2=5150,7280",
    "B3=3640,5150",
    "B4=2570,3640",
    "B5=1820,2570",
    "B6=1280,1820",
    "B7=910,1280",
    "B8=640,910",
    "B9=450,640",
    "B10=320,450",
    "はがき=1000,1480",
    "ハガキ=1000,1480",
    "JapanesePostcard=1000,1480",
    "洋形2号=1140,1620",
    "封筒A2=1110,1460",
};

// A user length in tenths of a millimetre, rounded half to even; the fallback when the text is
// not a number, or not a size a page can have (not above 0 after rounding, or beyond the int
// range).
int userLength(const std::string& text, int fallback) {
  // NAN as the default makes text that is no number fail the finite test, which turns infinities
  // away as well.
  double v = strToFloatDefault(text, NAN);
  if (!std::isfinite(v)) return fallback;
  double rounded = std::nearbyint(v);
  // The upper bound is tested before the cast because converting a double beyond the int range is
  // undefined. "0.4" rounds to 0 and gives the fallback, "1.5" gives 2.
  if (!(rounded >= 1) || rounded > INT_MAX) return fallback;
  return static_cast<int>(rounded);
}

}  // namespace

CPaperType::CPaperType() {
  for (const char* row : paperTable) slPaperType.add(row);
}

void CPaperType::setPaperType(const std::string& value, const std::string& width,
                              const std::string& height) {
  log.trace("CPaperType", "> setPaperType.", value + "/" + width + "/" + height);
  std::string name = value.empty() ? std::string("A4") : value;
  int row = slPaperType.indexOfName(name);
  // "user" has no row in the table, so a negative row is normal for it and only other names warn.
  if (row < 0 && name != "user") {
    name = "user";
    log.warn("CPaperType", "not found papertype.");
  }
  if (row >= 0) {
    StringList size = splitCommaText(slPaperType.valueFromIndex(static_cast<size_t>(row)));
    paperSize = {strToIntDefault(size[0], 0), strToIntDefault(size[1], 0)};
  } else {
    // Each side falls back on its own, to the A4 width or height, so one unusable length does not
    // discard the other.
    paperSize = {userLength(width, 2100), userLength(height, 2970)};
  }
  updateRatio();
  paperName = upperAscii(name);
  log.trace("CPaperType", "< setPaperType.");
}

void CPaperType::setPaperOrientation(EnumPaperOrientation po) {
  paperOrientation = po;
  // The swap acts on whatever size is current: A4 goes from 2100 x 2970 to 2970 x 2100, its ratio
  // from about 0.71 to 1.41, and a second landscape call would swap it back.
  if (po == poLandscape) {
    std::swap(paperSize.width, paperSize.height);
    updateRatio();
  }
}

void CPaperType::updateRatio() {
  paperRatio = paperSize.height > 0
                   ? static_cast<float>(paperSize.width) / static_cast<float>(paperSize.height)
                   : 0.0f;
}

}  // namespace vy
