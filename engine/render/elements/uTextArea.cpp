// Text areas: text broken into lines inside a rectangle, its glyph outlines added through the
// drawing node's `writePath`.

#include "uElementRegistry.h"
#include "uLog.h"
#include "uSvgChildNode.h"
#include "uTextAreaNode.h"

namespace vy {

namespace {

void read_text_area(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace("CSvgChildNode", "> read_text_area.");
  CTextAreaNode layouter;
  layouter.addPath(reader, node, reader.attr());
  if (log.isTrace) log.trace("CSvgChildNode", "< read_text_area.");
}

}  // namespace

void registerTextAreaElement(ElementRegistry& registry) {
  registry.add("textArea", read_text_area);
}

}  // namespace vy
