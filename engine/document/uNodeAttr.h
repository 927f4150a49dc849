#pragma once
// The base of every reader of one control element's attributes. The base hands each attribute,
// in document order, to the subclass's `setAttr`, which answers whether it used it; the base
// logs what was used and what was not.
//
// Reading is the second step of construction: a subclass sets its defaults in its own
// constructor and then reads, so that the values of the document replace the defaults. The
// subclasses offer this as a static `create` that returns the finished reader by value.

#include <string>

#include "XmlDocument.h"

namespace vy {

class CNodeAttr {
 public:
  virtual ~CNodeAttr() = default;

  // The element whose attributes were read; null when the reader was made without one.
  const XmlNode& element() const { return node; }

 protected:
  CNodeAttr() = default;
  CNodeAttr(const CNodeAttr&) = default;
  CNodeAttr& operator=(const CNodeAttr&) = default;

  // Keeps the element and, when there is one, reads its attributes.
  void read(const XmlNode& element);
  // Whether the subclass used the attribute.
  virtual bool setAttr(const std::string& name, const std::string& value) = 0;
  // The location of the reader's log lines.
  virtual const char* className() const = 0;

  // Helpers for "used only when the value is a number": the number when the text is one.
  static bool tryInt(const std::string& text, int& value);
  static bool tryFloat(const std::string& text, double& value);

  XmlNode node;

 private:
  void readAttrs();
};

}  // namespace vy
