/*
 * Sorts a paint text into three cases and writes the result into the caller's paint. "none"
 * changes only the status, a reference is resolved wholly by the caller's lookup, and other text
 * must parse as a solid colour before status and channels are set.
 */
#include "uSvgColor.h"

#include "uColorUtil.h"
#include "uLog.h"

namespace vy {

namespace {
constexpr const char* kLocation = "TSvgColorFactory";
}

const TSvgColorFactory svgColorFactory;

void TSvgColorFactory::toColor(std::string_view v, const PaintLookup& lookup,
                               RSvgColor& svgColor) const {
  if (log.isTrace) log.trace(kLocation, "> toColor.", v);
  if (v == "none") {
    svgColor.status = COLOR_STATUS_NONE;
  } else if (v.substr(0, 5) == "url(#") {
    // The id runs up to, not including, the last character (the closing bracket).
    std::string_view id = v.size() > 5 ? v.substr(5, v.size() - 6) : std::string_view();
    // For "url(#g1)", 8 characters long, substr(5, 2) gives "g1".
    lookup(std::string(id), svgColor);
  } else {
    RColor color;
    if (colorUtil.tryToSolidColor(v, color)) {
      svgColor.status = COLOR_STATUS_SOLID;
      svgColor.colorFactor = {color.R, color.G, color.B};
      if (log.isTrace) log.trace(kLocation, "toColor.", v);
    }
  }
  if (log.isTrace) log.trace(kLocation, "< toColor.");
}

}  // namespace vy
