#pragma once
// Paint texts: "none", a reference "url(#id)" to a paint filed by the drawing node, or a
// solid colour.

#include <functional>
#include <string>
#include <string_view>

#include "uCss.h"

namespace vy {

// Sets a paint to the one filed under an id (the drawing node's paint registry).
using PaintLookup = std::function<void(const std::string& id, RSvgColor& svgColor)>;

class TSvgColorFactory {
 public:
  // Sets `svgColor` from the paint text; a reference "url(#id)" is handed to `lookup`. A text
  // that is no colour leaves it as it was; a solid colour keeps the paint's alpha.
  void toColor(std::string_view v, const PaintLookup& lookup, RSvgColor& svgColor) const;
};

extern const TSvgColorFactory svgColorFactory;

}  // namespace vy
