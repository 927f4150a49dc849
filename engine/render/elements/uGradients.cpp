// Gradients: linear and radial gradient elements filed as paints under their ids with the
// drawing node's `setColorDefsList`. The paint keeps the gradient object alive.

#include <memory>

#include "uElementRegistry.h"
#include "uLog.h"
#include "uSvgChildNode.h"
#include "uSvgLinearGradientNode.h"
#include "uSvgRadialGradientNode.h"
#include "uViewerContext.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";

// Stops are counted against the page's work budget, as elements are.
CWorkBudget* pageBudget(CSvgChildNode& reader) {
  return reader.viewerContext() ? &reader.viewerContext()->workBudget : nullptr;
}

// The stops come from the gradient that "xlink:href" names when there is that attribute (none
// when it names nothing filed), otherwise from the element itself; the geometry is always the
// element's own.
void read_linearGrad(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_linearGrad.");
  const std::string id = elementId(node);
  if (!reader.attr().gradTransList.usable()) {
    // Filed with the matrix it had before, the gradient would run elsewhere.
    log.warn(kLocation, "gradientTransform not usable: gradient not filed.", id);
  } else if (!id.empty()) {
    const std::optional<std::string> href = node.getAttribute("xlink:href");
    const XmlNode source = href ? reader.getNodeFromID(*href) : node;
    auto gradient = std::make_shared<CSvgLinearGradientNode>();
    gradient->create(source, reader.attr().css, reader.attr().gradTransList.getMatrix(),
                     pageBudget(reader));
    RSvgColor paint = CSvgChildNode::paintServerColor(COLOR_STATUS_LINEAR_GRADIENT);
    paint.server = gradient.get();
    reader.setColorDefsList(id, node, paint, std::move(gradient));
  }
  if (log.isTrace) log.trace(kLocation, "<read_linearGrad.");
}

void read_radialGradient(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace(kLocation, ">read_radialGradient.");
  const std::string id = elementId(node);
  if (!id.empty()) {
    auto gradient = std::make_shared<CSvgRadialGradientNode>();
    gradient->create(node, reader.attr().css, pageBudget(reader));
    RSvgColor paint = CSvgChildNode::paintServerColor(COLOR_STATUS_RADIAL_GRADIENT);
    paint.server = gradient.get();
    reader.setColorDefsList(id, node, paint, std::move(gradient));
  }
  if (log.isTrace) log.trace(kLocation, "<read_radialGradient.");
}

}  // namespace

void registerGradientElements(ElementRegistry& registry) {
  registry.add("linearGradient", read_linearGrad);
  registry.add("radialGradient", read_radialGradient);
}

}  // namespace vy
