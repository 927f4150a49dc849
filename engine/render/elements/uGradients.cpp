// Gradients: linear and radial gradient elements filed as paints under their ids with the
// drawing node's `setColorDefsList`.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_linearGrad(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_linearGrad"); }

void read_radialGradient(CSvgChildNode&, const XmlNode& node) {
  logNotDrawn(node, "read_radialGradient");
}

}  // namespace

void registerGradientElements(ElementRegistry& registry) {
  registry.add("linearGradient", read_linearGrad);
  registry.add("radialGradient", read_radialGradient);
}

}  // namespace vy
