// Groups, definitions and references: g, symbol, switch, defs, clipPath, solidColor, style
// and use. They draw nothing themselves: they draw their children, file elements and paints
// under their ids, or add style-sheet rules to the block.

#include "ScopeExit.h"
#include "uElementRegistry.h"
#include "uLog.h"
#include "uSvgChildNode.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CSvgChildNode";

void read_g(CSvgChildNode& reader, const XmlNode& node) { reader.readChildren(node); }

// Every child of a switch is drawn: no condition is evaluated.

void read_defs(CSvgChildNode& reader, const XmlNode& node) {
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    const std::string name = child.nodeName();
    if (name == "linearGradient" || name == "radialGradient" || name == "pattern")
      reader.readChild(child);
    const std::string id = elementId(child);
    if (!id.empty()) reader.SetDefsList(id, child);
  }
}

void read_clipPath(CSvgChildNode& reader, const XmlNode& node) {
  const std::string id = node.getAttribute("id").value_or(std::string());
  if (log.isTrace) log.trace(kLocation, "read_clipPath.id.", id);
  if (id.empty()) {
    log.warn(kLocation, "<clipPath>", "id=\"\"");
    return;
  }
  reader.SetDefsList(id, node);
}

void read_solidColor(CSvgChildNode& reader, const XmlNode& node) {
  const RSvgColor& solid = reader.attr().css.solid_color;
  RSvgColor paint;
  paint.status = solid.status;
  paint.alpha = solid.alpha;
  paint.colorFactor = solid.colorFactor;
  if (log.isTrace) log.trace(kLocation, ">< set_solidColor.", vstr(int{paint.colorFactor.R}));
  const std::string id = elementId(node);
  if (!id.empty()) reader.setColorDefsList(id, node, paint);
}

void read_style(CSvgChildNode& reader, const XmlNode& node) {
  for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
    const std::string text = child.nodeValue();
    if (!text.empty()) reader.addStyleSheet(text);
  }
}

// The target is read with the use element's own attribute set: its rules, attributes and
// transform go on top of what the use set. The use's "x" and "y" are no translation.
void read_use(CSvgChildNode& reader, const XmlNode& node) {
  const std::string href = node.getAttribute("xlink:href").value_or(std::string());
  if (log.isTrace) log.trace(kLocation, "read_use.", href);
  if (href.empty()) {
    log.warn(kLocation, "<use>", "xlink:href=\"\"");
    return;
  }
  const XmlNode target = reader.getNodeFromID(href);
  if (target.isNull()) {
    if (log.isDebug) log.debug(kLocation, "readNode.node", "null.");
    return;
  }
  if (!reader.enterReference(target, "use")) return;
  ScopeExit leave([&] { reader.leaveReference(); });
  reader.readNode(target);
}

}  // namespace

void registerStructureElements(ElementRegistry& registry) {
  registry.add("g", read_g);
  registry.add("symbol", read_g);
  registry.add("switch", read_g);
  registry.add("defs", read_defs);
  registry.add("clipPath", read_clipPath);
  registry.add("solidColor", read_solidColor);
  registry.add("style", read_style);
  registry.add("use", read_use);
}

}  // namespace vy
