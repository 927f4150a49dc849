// SVG fonts: a font element filed with the drawing node's `addFont` under its family.

#include <memory>

#include "uElementRegistry.h"
#include "uLog.h"
#include "uNodeFont.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_font(CSvgChildNode& reader, const XmlNode& node) {
  if (log.isTrace) log.trace("CSvgChildNode", "> read_font.");
  auto font = std::make_shared<CNodeFont>(node, reader.attr(), &reader);
  const std::string family = font->getFontFamily();
  reader.addFont(family, std::move(font));
  if (log.isTrace) log.trace("CSvgChildNode", "< read_font.");
}

}  // namespace

void registerFontElement(ElementRegistry& registry) { registry.add("font", read_font); }

}  // namespace vy
