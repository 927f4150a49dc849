#pragma once
// Solid colour texts of the drawing format: #rgb, #rrggbb, rgb(r, g, b) and colour names.

#include <cstdint>
#include <string_view>

#include "uTypeConv.h"

namespace vy {

struct RColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const RColor&, const RColor&) = default;
};

class CColorUtil {
 public:
  CColorUtil() { create(); }
  // Fills the colour-name table: name=value, red in the low byte of the value.
  void create();
  // True when the text is a solid colour form; `color` holds it. A form with a part that cannot
  // be read (a digit that is not hexadecimal, an rgb() component that is not a whole number) is
  // not a colour: false, and `color` stays black.
  bool tryToSolidColor(std::string_view value, RColor& color) const;
  size_t nameCount() const { return names_.size(); }

 private:
  StringList names_;
};

extern CColorUtil colorUtil;

}  // namespace vy
