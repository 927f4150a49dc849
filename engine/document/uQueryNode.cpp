#include "uQueryNode.h"

#include <algorithm>

#include "uLog.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CQueryNode";

bool hasElementChildren(const XmlNode& node) {
  for (XmlNode c = node.firstChild(); c; c = c.nextSibling())
    if (c.nodeType() == XmlNodeType::Element) return true;
  return false;
}

// Its content is text alone.
bool isTextElement(const XmlNode& node) {
  if (!node.hasChildNodes()) return false;
  for (XmlNode c = node.firstChild(); c; c = c.nextSibling())
    if (c.nodeType() != XmlNodeType::Text && c.nodeType() != XmlNodeType::CData) return false;
  return true;
}

bool byId(const std::pair<std::string, CQueryNode::Group>& entry, const std::string& id) {
  return entry.first < id;
}

}  // namespace

void CQueryNode::create(const XmlNode& node) {
  textIdList.clear();
  read(node);
  std::stable_sort(textIdList.begin(), textIdList.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool CQueryNode::setChild(XmlNodeType nodeType, const std::string& name, const XmlNode& child) {
  if (nodeType != XmlNodeType::Element || name != "update") return false;
  readUpdate(child);
  return true;
}

void CQueryNode::readUpdate(const XmlNode& update) {
  CQueryChildNode child;
  child.create(update);
  if (child.id.empty()) return;
  const bool plain = child.childId < 0;
  for (auto& [id, group] : textIdList) {
    if (id != child.id) continue;
    if (!plain || std::none_of(group.begin(), group.end(),
                               [](const CQueryChildNode& u) { return u.childId < 0; })) {
      group.push_back(std::move(child));
      return;
    }
  }
  std::string id = child.id;
  textIdList.emplace_back(std::move(id), Group{std::move(child)});
}

bool CQueryNode::queryText(const XmlNode& qNode) {
  if (textIdList.empty() || qNode.isNull()) return false;
  const std::string id = qNode.getAttribute("id").value_or(std::string());
  if (id.empty()) return false;
  auto found = std::lower_bound(textIdList.begin(), textIdList.end(), id, byId);
  if (found == textIdList.end() || found->first != id) return false;
  const Group group = std::move(found->second);
  textIdList.erase(found);
  applyGroup(qNode, group);
  return true;
}

// From the last filed update to the first, so that the first one writes last.
void CQueryNode::applyGroup(const XmlNode& qNode, const Group& group) {
  for (auto u = group.rbegin(); u != group.rend(); ++u) {
    if (u->childId < 0) {
      applyUpdate(*u, qNode);
      continue;
    }
    const std::vector<XmlNode> children = qNode.childNodes();
    if (static_cast<size_t>(u->childId) < children.size())
      applyUpdate(*u, children[static_cast<size_t>(u->childId)]);
    else if (log.isDebug) log.debug(kLocation, "query.no such child.", u->where);
  }
}

void CQueryNode::applyUpdate(const CQueryChildNode& update, XmlNode target) {
  const XmlNode& source = update.node;
  if (isTextElement(source) || isTextElement(target)) {
    const std::string text = source.textContent();
    if (!text.empty()) {
      if (hasElementChildren(target)) {
        // Replacing the text would drop the element's children.
        log.warn(kLocation, "query.text of an element with children not replaced.", update.where);
      } else {
        if (log.isTrace) log.trace(kLocation, "query.change.", target.textContent());
        target.setTextContent(text);
      }
    }
  }
  for (const XmlAttribute& a : source.attributes()) {
    if (a.name == "where") continue;
    if (a.name == "style") {
      const std::string old = target.getAttribute("style").value_or(std::string());
      target.setAttribute("style", old.empty() ? a.value : old + ";" + a.value);
    } else {
      target.setAttribute(a.name, a.value);
    }
  }
}

}  // namespace vy
