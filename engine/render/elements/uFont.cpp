// SVG fonts: a font element filed with the drawing node's `addFont` under its family.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_font(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_font"); }

}  // namespace

void registerFontElement(ElementRegistry& registry) { registry.add("font", read_font); }

}  // namespace vy
