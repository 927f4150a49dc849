/*
 * Fills an event from its element's attributes and derives the viewer's next action from the "to"
 * value. Attribute names must match exactly, while event types and the reserved "to" words are
 * accepted in any letter case.
 */
#include "uEventNodeAttr.h"

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

namespace {

// Indexed by EnumEventType, so the order must follow the enum.
constexpr const char* typeNames[] = {"PRINTSTART", "PRINTEND", "PRINTCANCEL", "OPEN", "CLOSE"};

}  // namespace

std::string vstr(EnumEventType type) {
  // A value outside the enum is logged by its number, such as EVENT_TYPE_7.
  if (type < EVENT_TYPE_PRINTSTART || type > EVENT_TYPE_CLOSE)
    return "EVENT_TYPE_" + std::to_string(type);
  return std::string("EVENT_TYPE_") + typeNames[type];
}

CEventNodeAttr CEventNodeAttr::create(const XmlNode& element) {
  CEventNodeAttr event;
  event.read(element);
  return event;
}

bool CEventNodeAttr::setAttr(const std::string& name, const std::string& value) {
  if (name == "frame") {
    frame = value;
    return true;
  }
  if (name == "report") {
    reportUrl = value;
    return true;
  }
  if (name == "type") {
    std::string upper = upperAscii(value);
    for (int t = EVENT_TYPE_PRINTSTART; t <= EVENT_TYPE_CLOSE; ++t) {
      if (upper == typeNames[t]) {
        eventType = static_cast<EnumEventType>(t);
        return true;
      }
    }
    // Names the accepted types; the event keeps its earlier type, and the false answer makes the
    // base log the attribute too.
    log.warn(className(), "not found event type.",
             upper + " != PRINTSTART, PRINTEND, PRINTCANCEL, OPEN, CLOSE");
    return false;
  }
  if (name == "to") {
    // The text is kept as written even when it is a reserved word: "_back" is stored and also
    // selects EVENT_NEXT_BACK, while an empty value means stay.
    toUrl = value;
    std::string upper = upperAscii(value);
    if (upper == "_CLOSE") nextAction = EVENT_NEXT_CLOSE;
    else if (upper == "_BACK") nextAction = EVENT_NEXT_BACK;
    else if (upper == "_STAY" || upper.empty()) nextAction = EVENT_NEXT_STAY;
    else nextAction = EVENT_NEXT_GO;
    return true;
  }
  return false;
}

}  // namespace vy
