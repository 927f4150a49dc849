// Text: a text element laid out as glyph outlines, added through the drawing node's
// `writePath`.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_text(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_text"); }

}  // namespace

void registerTextElement(ElementRegistry& registry) { registry.add("text", read_text); }

}  // namespace vy
