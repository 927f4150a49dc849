// Text: a text element laid out as glyph outlines, added through the drawing node's
// `writePath`.

#include "uElementRegistry.h"
#include "uLog.h"
#include "uSvgChildNode.h"
#include "uTextChildNode.h"
#include "uViewerContext.h"

namespace vy {

namespace {

void read_text(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace("CSvgChildNode", "> read_text.");
  const CViewerContext* context = reader.viewerContext();
  CTextChildNode2 layouter(context && context->isInkscape());
  layouter.addPath(reader, node, reader.attr());
  if (log.isTrace) log.trace("CSvgChildNode", "< read_text.");
}

}  // namespace

void registerTextElement(ElementRegistry& registry) { registry.add("text", read_text); }

}  // namespace vy
