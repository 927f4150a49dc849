#pragma once
// The drawing elements the drawing node knows, by element name. Each element kind lives in its
// own file under render/elements/ and files its handler here through a registration function
// that the registry calls once; the drawing node looks handlers up by name and knows no
// element itself.
//
// Adding an element kind: write its file in render/elements/ with a `register...` function
// that calls `add` for each element name, and call that function from `ElementRegistry` in
// uElementRegistry.cpp. Every name filed here is drawn, whatever letter it starts with.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "XmlDocument.h"

namespace vy {

class CSvgChildNode;

// Draws (or files) one element under the style the drawing node computed for it.
using ElementHandler = void (*)(CSvgChildNode& reader, const XmlNode& node);

class ElementRegistry {
 public:
  // The registry with every element kind filed; built on first use. A kind can also be filed
  // later through it (the viewer's UI thread only).
  static ElementRegistry& instance();

  // A second handler for a name replaces the first.
  void add(std::string name, ElementHandler handler);
  // Null for an element without a handler.
  ElementHandler find(std::string_view name) const;
  // The names filed, in order.
  std::vector<std::string> names() const;

 private:
  ElementRegistry();
  std::unordered_map<std::string, ElementHandler> handlers_;
};

}  // namespace vy
