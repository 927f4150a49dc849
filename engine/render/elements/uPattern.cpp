// Patterns: the element's children drawn once into a tile, filed as a paint under the
// element's id with the drawing node's `setColorDefsList`. The paint keeps the pattern alive.

#include <memory>

#include "uElementRegistry.h"
#include "uLog.h"
#include "uPatternNode.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";

// Each pattern draws its content with a drawing node of its own, whose nesting count starts
// afresh: patterns nested this deep in the document are skipped, so that nesting stays bounded.
bool nestedTooDeep(const XmlNode& node) {
  int depth = 0;
  for (XmlNode n = node.parentNode(); n; n = n.parentNode())
    if (++depth >= CSvgChildNode::maxDepth) return true;
  return false;
}

void read_pattern(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_pattern.");
  const std::string id = elementId(node);
  if (id.empty()) {
    if (log.isDebug) log.debug(kLocation, "read_pattern.no id.");
  } else if (nestedTooDeep(node)) {
    log.warn(kLocation, "read_pattern.nested too deep.", id);
  } else {
    auto pattern = std::make_shared<CPatternNode>();
    pattern->create(node, reader.attr().css, reader.b, reader.viewerContext());
    RSvgColor paint = CSvgChildNode::paintServerColor(COLOR_STATUS_PATTERN);
    paint.server = pattern.get();
    reader.setColorDefsList(id, node, paint, std::move(pattern));
  }
  if (log.isTrace) log.trace(kLocation, "<read_pattern.");
}

}  // namespace

void registerPatternElement(ElementRegistry& registry) { registry.add("pattern", read_pattern); }

}  // namespace vy
