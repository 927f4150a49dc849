// The drawing-attribute parsers: the first byte picks the attribute, the rest is its value,
// read through the attribute reader as a document's attribute would be.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "uCssStyleParser.h"
#include "uPathUtils.h"
#include "uSvgAttr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  if (size == 0) return 0;
  static const char* const attributes[] = {
      "transform",         "d",         "fill", "stroke",    "style", "points", "stroke-dasharray",
      "gradientTransform", "font-size", "x",    "clip-path", "class",
  };
  constexpr size_t count = sizeof attributes / sizeof attributes[0];
  const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t pick = data[0];
  if (pick % (count + 2) == count) {
    TCssStyleParser sheet;
    sheet.AddStyle(value);
    return 0;
  }
  if (pick % (count + 2) == count + 1) {
    CCss css;
    try {
      gfx::Path path;
      pathUtils.makePath(CPathUtils::readPathData(value, css), path);
    } catch (const std::exception&) {
    }
    return 0;
  }
  CSvgAttr attr(nullptr);
  try {
    attr.readAttr(attributes[pick % (count + 2)], value);
  } catch (const std::exception&) {
    // Errors in attribute values are exceptions that the element reader logs.
  }
  return 0;
}
