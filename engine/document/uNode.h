#pragma once
// The base of every reader of one control element's children. The base hands each child node,
// in document order and whatever its kind, to the subclass's `setChild`, which answers whether
// it used it; unused elements are logged, unused text and comments pass silently.
// As with `CNodeAttr`, reading is the second step of construction.

#include <string>

#include "XmlDocument.h"

namespace vy {

class CNode {
 public:
  virtual ~CNode() = default;

  const XmlNode& element() const { return thisNode; }

 protected:
  CNode() = default;
  CNode(const CNode&) = default;
  CNode& operator=(const CNode&) = default;

  // Keeps the element and, when there is one, reads its children.
  void read(const XmlNode& element);
  virtual bool setChild(XmlNodeType nodeType, const std::string& name, const XmlNode& child) = 0;
  // The location of the reader's log lines.
  virtual const char* className() const = 0;

 private:
  void readChild();

  XmlNode thisNode;
};

}  // namespace vy
