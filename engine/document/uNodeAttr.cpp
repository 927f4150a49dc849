/*
 * Passes an element's attributes to the subclass one by one, logs whether each was used, and stops
 * at the first that throws, without letting the exception out. It also holds the number helpers
 * with which subclasses refuse bad text.
 */
#include "uNodeAttr.h"

#include <exception>

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

void CNodeAttr::read(const XmlNode& element) {
  node = element;
  if (node) readAttrs();
}

void CNodeAttr::readAttrs() {
  const char* location = className();
  if (log.isTrace) log.trace(location, "> readAttrs.");
  const std::string elementName = node.nodeName();
  for (const XmlAttribute& a : node.attributes()) {
    try {
      bool used = setAttr(a.name, a.value);
      if (!used)
        log.warn(location, "not use the value of attr.",
                 elementName + ">" + a.name + ">" + a.value);
      else if (log.isDebug) log.debug(location, "use.", elementName + ">" + a.name + ">" + a.value);
    } catch (...) {
      // A reader that fails on one attribute keeps what it read so far and reads no further.
      log.error(location, "err attr.", a.name + ">" + a.value);
      return;
    }
  }
  if (log.isTrace) log.trace(location, "< readAttrs.");
}

// Parses with two different fallbacks: "12" gives 12 both times and is taken, "abc" gives 0 and 1
// and is refused. A real "0" still passes, and a refusal leaves value unchanged.
bool CNodeAttr::tryInt(const std::string& text, int& value) {
  int a = strToIntDefault(text, 0);
  if (a != strToIntDefault(text, 1)) return false;
  value = a;
  return true;
}

bool CNodeAttr::tryFloat(const std::string& text, double& value) {
  double a = strToFloatDefault(text, 0);
  // A NaN would be refused as well, since it never equals itself.
  if (a != strToFloatDefault(text, 1)) return false;
  value = a;
  return true;
}

}  // namespace vy
