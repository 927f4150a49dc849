/*
 * Maps element names to handler functions: the first `instance` call builds the shared table by
 * passing it to the registration functions declared here, and lookups then read it.
 */
#include "uElementRegistry.h"

#include <algorithm>

namespace vy {

// One registration function per file of render/elements/.
void registerShapeElements(ElementRegistry& registry);
void registerStructureElements(ElementRegistry& registry);
void registerImageElement(ElementRegistry& registry);
void registerTextElement(ElementRegistry& registry);
void registerTextAreaElement(ElementRegistry& registry);
void registerFontElement(ElementRegistry& registry);
void registerGradientElements(ElementRegistry& registry);
void registerPatternElement(ElementRegistry& registry);
void registerBarcodeElement(ElementRegistry& registry);

// Runs while the static in `instance` is being initialised, so a registration function must use
// the reference passed to it; calling `instance` there would re-enter that initialisation, which
// is undefined.
ElementRegistry::ElementRegistry() {
  registerShapeElements(*this);
  registerStructureElements(*this);
  registerImageElement(*this);
  registerTextElement(*this);
  registerTextAreaElement(*this);
  registerFontElement(*this);
  registerGradientElements(*this);
  registerPatternElement(*this);
  registerBarcodeElement(*this);
}

ElementRegistry& ElementRegistry::instance() {
  static ElementRegistry registry;
  return registry;
}

void ElementRegistry::add(std::string name, ElementHandler handler) {
  handlers_[std::move(name)] = handler;
}

ElementHandler ElementRegistry::find(std::string_view name) const {
  // The map's key type is `std::string`, so the view is copied for the lookup; matching is exact,
  // including case.
  auto found = handlers_.find(std::string(name));
  return found == handlers_.end() ? nullptr : found->second;
}

std::vector<std::string> ElementRegistry::names() const {
  std::vector<std::string> names;
  for (const auto& entry : handlers_) names.push_back(entry.first);
  // Hash map iteration order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vy
