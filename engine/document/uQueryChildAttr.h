#pragma once
// One "update" of a page's query: the element whose attributes and text are written into a
// target, and the target it names in its "where" attribute: "#id" for the element with that
// id, "#id:nth-child(n)" for that element's child node at the 0-based index n.

#include <string>
#include <string_view>

#include "XmlDocument.h"

namespace vy {

class CQueryChildNode {
 public:
  // Reads and parses the "where" attribute of the update element.
  void create(const XmlNode& updateNode);
  // Parses a "where" text into `id` and `childId`.
  void setWhere(std::string_view value);

  XmlNode node;
  std::string where;
  // Empty when "where" does not begin with "#": the update is not filed.
  std::string id;
  // The target's child that the update applies to; -1 for the target itself.
  int childId = -1;
};

}  // namespace vy
