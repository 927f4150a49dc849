#pragma once
// One "event" element: what the document asks the web page to be told when something happens
// in the viewer (the report URL), and what the viewer does next (go, back, close, stay).

#include <string>

#include "uNodeAttr.h"

namespace vy {

enum EnumEventType {
  EVENT_TYPE_PRINTSTART,
  EVENT_TYPE_PRINTEND,
  EVENT_TYPE_PRINTCANCEL,
  EVENT_TYPE_OPEN,
  EVENT_TYPE_CLOSE,
};

enum EnumEventNextAction { EVENT_NEXT_GO, EVENT_NEXT_BACK, EVENT_NEXT_CLOSE, EVENT_NEXT_STAY };

// "EVENT_TYPE_PRINTEND" and so on, for log lines.
std::string vstr(EnumEventType type);

class CEventNodeAttr : public CNodeAttr {
 public:
  // An event that reports nothing and stays.
  CEventNodeAttr() = default;
  static CEventNodeAttr create(const XmlNode& element);

  std::string reportUrl;
  std::string toUrl;
  std::string frame;
  std::string reportMessage;
  bool reportOk = true;
  EnumEventType eventType = EVENT_TYPE_PRINTEND;
  EnumEventNextAction nextAction = EVENT_NEXT_STAY;

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CEventNodeAttr"; }
};

}  // namespace vy
