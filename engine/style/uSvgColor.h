#pragma once
// Paint texts: "none", a reference "url(#id)" to a paint filed by the drawing node, or a
// solid colour.

#include <string_view>

#include "uCss.h"

namespace vy {

class CSvgChildNode;

class TSvgColorFactory {
 public:
  // Sets `svgColor` from the paint text. A reference that is not filed and a text that is no
  // colour leave it as it was; a solid colour keeps the paint's alpha.
  void toColor(std::string_view v, CSvgChildNode& svgChildNode, RSvgColor& svgColor) const;
};

extern const TSvgColorFactory svgColorFactory;

}  // namespace vy
