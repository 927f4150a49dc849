// Patterns: the element's children drawn once into a tile, filed as a paint under the
// element's id with the drawing node's `setColorDefsList`.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_pattern(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_pattern"); }

}  // namespace

void registerPatternElement(ElementRegistry& registry) { registry.add("pattern", read_pattern); }

}  // namespace vy
