// Text areas: text broken into lines inside a rectangle, its glyph outlines added through the
// drawing node's `writePath`.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_text_area(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_text_area"); }

}  // namespace

void registerTextAreaElement(ElementRegistry& registry) { registry.add("textArea", read_text_area); }

}  // namespace vy
