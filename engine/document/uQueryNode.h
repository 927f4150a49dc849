#pragma once
// A page's "query" element: its "update" children change elements of the page before they
// are drawn. Updates are filed in groups by target id; when the renderer reads an element it
// asks `queryText` to apply the group filed under the element's id, which then goes away: a
// group applies once, to the first element read with that id.
//
// Within a group the first update in the query element wins where two set the same attribute.
// Updates for a child of the target ("#id:nth-child(n)") join the first group of their id; a
// plain update joins the first group of its id that has no plain update yet, so a plain update
// and child updates for one id all apply at the element's first reading, while two plain
// updates for one id form two groups, applied to the first and second element read with it.
//
// The changes are made in the document itself and stay for every later reading.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "XmlDocument.h"
#include "uNode.h"
#include "uQueryChildAttr.h"

namespace vy {

class CQueryNode : public CNode {
 public:
  // Reads the "update" children of the query element.
  void create(const XmlNode& node);
  // Applies the group filed under the "id" of `qNode`, if any; true when one was found.
  bool queryText(const XmlNode& qNode);

  // Groups sorted by target id (case-sensitive), updates in filing order.
  using Group = std::vector<CQueryChildNode>;
  std::vector<std::pair<std::string, Group>> textIdList;

 protected:
  bool setChild(XmlNodeType nodeType, const std::string& name, const XmlNode& child) override;
  const char* className() const override { return "CQueryNode"; }

 private:
  void readUpdate(const XmlNode& update);
  void applyGroup(const XmlNode& qNode, const Group& group);
  void applyUpdate(const CQueryChildNode& update, XmlNode target);
};

}  // namespace vy
