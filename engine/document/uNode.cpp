/*
 * Passes an element's child nodes to the subclass one by one and warns of each element it leaves
 * unused.
 */
#include "uNode.h"

#include "uLog.h"

namespace vy {

// Call it only on a fully constructed reader: setChild and className are virtual, and a null
// element leaves the defaults untouched.
void CNode::read(const XmlNode& element) {
  thisNode = element;
  if (thisNode) readChild();
}

void CNode::readChild() {
  log.start("node.readChild.", "");
  const char* location = className();
  for (const XmlNode& child : thisNode.childNodes()) {
    const std::string name = child.nodeName();
    bool used = setChild(child.nodeType(), name, child);
    if (used) {
      if (log.isDebug) log.debug(location, "use.", name);
    } else if (child.nodeType() == XmlNodeType::Element) {
      log.warn(location, "not use element.", name);
    }
  }
  log.fin("node.readChild.", "");
}

}  // namespace vy
