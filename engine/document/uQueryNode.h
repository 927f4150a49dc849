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
//
// Filing and applying cost in proportion to what the updates hold: each update is work of the
// page (a unit, and one more for every 64 bytes of its attributes and text), and past the
// page's limit the rest are refused.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "XmlDocument.h"
#include "uNode.h"
#include "uQueryChildAttr.h"
#include "uWorkBudget.h"

namespace vy {

class CQueryNode : public CNode {
 public:
  // Reads the "update" children of the query element, charging each to `budget` (when given).
  void create(const XmlNode& node, CWorkBudget* budget = nullptr);
  // Applies the group filed under the "id" of `qNode`, if any; true when one was found.
  bool queryText(const XmlNode& qNode);
  // The groups filed and not applied yet.
  size_t groupCount() const { return groupCount_; }

  // Updates in filing order.
  using Group = std::vector<CQueryChildNode>;

 protected:
  bool setChild(XmlNodeType nodeType, const std::string& name, const XmlNode& child) override;
  const char* className() const override { return "CQueryNode"; }

 private:
  // The groups of one id, in filing order; those before `applied` are gone.
  struct IdGroups {
    std::vector<Group> groups;
    size_t applied = 0;
    size_t plainUpdates = 0;
  };

  void readUpdate(const XmlNode& update);

  // By target id, compared exactly (case-sensitive).
  std::unordered_map<std::string, IdGroups> groups_;
  size_t groupCount_ = 0;
  CWorkBudget* budget_ = nullptr;
};

}  // namespace vy
