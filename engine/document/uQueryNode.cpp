#include "uQueryNode.h"

#include <optional>
#include <utility>

#include "uLog.h"

namespace vy {

namespace {

constexpr const char* kLocation = "CQueryNode";
// A unit of the page's work more for every so many bytes of an update, or children indexed.
constexpr size_t kBytesPerUnit = 64;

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

// The changes of one group, applied from the last filed update to the first so that the first
// writes last. Attribute values are gathered per target and written once when the group is
// done, so that a style that many updates append to is built once, not copied at each; the
// target's children are indexed once for all its "nth-child" updates. Only the element's own
// text changes its children: its pending child changes are written first, and the index is
// built again if a later update needs it.
class GroupWriter {
 public:
  GroupWriter(const XmlNode& element, CWorkBudget* budget) : budget_(budget) {
    self_.node = element;
  }

  void apply(const CQueryChildNode& update) {
    Target* target = &self_;
    if (update.childId >= 0) {
      target = child(static_cast<size_t>(update.childId));
      if (!target) {
        if (log.isDebug) log.debug(kLocation, "query.no such child.", update.where);
        return;
      }
    }
    writeText(*target, update);
    gatherAttributes(*target, update.node);
  }

  void finish() {
    self_.node.setAttributes(self_.attributes);
    writeChildren();
  }

 private:
  struct Target {
    XmlNode node;
    // In the order they are first written: a new one is added in that order.
    std::vector<XmlAttribute> attributes;
    std::unordered_map<std::string, size_t> byName;
    // What the node's children are, found when first asked.
    std::optional<bool> elementChildren;
    std::optional<bool> textAlone;
  };

  Target* child(size_t index) {
    if (!indexed_) {
      indexed_ = true;
      // The index is work in proportion to the children, paid each time it is built.
      if (budget_ && budget_->cut("query")) return nullptr;
      children_ = self_.node.childNodes();
      if (budget_ &&
          !budget_->spend("query", static_cast<int64_t>(children_.size() / kBytesPerUnit))) {
        children_.clear();
        return nullptr;
      }
    }
    if (index >= children_.size()) return nullptr;
    auto [at, added] = childTargets_.try_emplace(index);
    if (added) at->second.node = children_[index];
    return &at->second;
  }

  void writeChildren() {
    for (auto& [index, target] : childTargets_) target.node.setAttributes(target.attributes);
    childTargets_.clear();
    children_.clear();
    indexed_ = false;
  }

  void writeText(Target& target, const CQueryChildNode& update) {
    const XmlNode& source = update.node;
    if (!isTextElement(source) && !textAlone(target)) return;
    const std::string text = source.textContent();
    if (text.empty()) return;
    if (elementChildren(target)) {
      // Replacing the text would drop the element's children.
      log.warn(kLocation, "query.text of an element with children not replaced.", update.where);
      return;
    }
    if (log.isTrace) log.trace(kLocation, "query.change.", target.node.textContent());
    if (&target == &self_) writeChildren();
    target.node.setTextContent(text);
    if (target.node.nodeType() == XmlNodeType::Element) {
      target.textAlone = true;
      target.elementChildren = false;
    }
  }

  void gatherAttributes(Target& target, const XmlNode& source) {
    for (XmlAttribute& a : source.attributes()) {
      if (a.name == "where") continue;
      auto found = target.byName.find(a.name);
      if (found == target.byName.end()) {
        std::string value;
        // A style that the page cannot pay to read is not appended to.
        if (a.name == "style" && !currentStyle(target, value)) continue;
        found = target.byName.emplace(a.name, target.attributes.size()).first;
        target.attributes.push_back({std::move(a.name), std::move(value)});
      }
      std::string& value = target.attributes[found->second].value;
      if (target.attributes[found->second].name != "style" || value.empty()) {
        value = std::move(a.value);
      } else {
        value += ';';
        value += a.value;
      }
    }
  }

  // The style the target has before the group appends to it, read once per group and paid for.
  bool currentStyle(const Target& target, std::string& style) {
    style = target.node.getAttribute("style").value_or(std::string());
    return !budget_ || budget_->spend("query", static_cast<int64_t>(style.size() / kBytesPerUnit));
  }

  static bool elementChildren(Target& target) {
    if (!target.elementChildren) target.elementChildren = hasElementChildren(target.node);
    return *target.elementChildren;
  }

  static bool textAlone(Target& target) {
    if (!target.textAlone) target.textAlone = isTextElement(target.node);
    return *target.textAlone;
  }

  CWorkBudget* budget_;
  Target self_;
  bool indexed_ = false;
  std::vector<XmlNode> children_;
  std::unordered_map<size_t, Target> childTargets_;
};

// What reading and applying an update costs: its attributes and its text, in bytes.
size_t updateBytes(const XmlNode& update) {
  size_t bytes = update.textContent().size();
  for (const XmlAttribute& a : update.attributes()) bytes += a.name.size() + a.value.size();
  return bytes;
}

}  // namespace

void CQueryNode::create(const XmlNode& node, CWorkBudget* budget) {
  groups_.clear();
  groupCount_ = 0;
  budget_ = budget;
  read(node);
}

bool CQueryNode::setChild(XmlNodeType nodeType, const std::string& name, const XmlNode& child) {
  if (nodeType != XmlNodeType::Element || name != "update") return false;
  readUpdate(child);
  return true;
}

void CQueryNode::readUpdate(const XmlNode& update) {
  // Past the page's limit the rest of the updates are not read.
  if (budget_ && budget_->cut("query")) return;
  CQueryChildNode child;
  child.create(update);
  if (budget_ &&
      !budget_->spend("query", static_cast<int64_t>(1 + updateBytes(update) / kBytesPerUnit)))
    return;
  if (child.id.empty()) return;
  IdGroups& entry = groups_[child.id];
  // A plain update goes to the first group without one, a child update to the first group.
  const size_t to = child.childId < 0 ? entry.plainUpdates++ : 0;
  if (to < entry.groups.size()) {
    entry.groups[to].push_back(std::move(child));
  } else {
    entry.groups.emplace_back().push_back(std::move(child));
    ++groupCount_;
  }
}

bool CQueryNode::queryText(const XmlNode& qNode) {
  if (groupCount_ == 0 || qNode.isNull()) return false;
  const std::string id = qNode.getAttribute("id").value_or(std::string());
  if (id.empty()) return false;
  auto found = groups_.find(id);
  if (found == groups_.end()) return false;
  IdGroups& entry = found->second;
  const Group group = std::move(entry.groups[entry.applied++]);
  if (entry.applied == entry.groups.size()) groups_.erase(found);
  --groupCount_;
  GroupWriter writer(qNode, budget_);
  for (auto u = group.rbegin(); u != group.rend(); ++u) writer.apply(*u);
  writer.finish();
  return true;
}

}  // namespace vy
