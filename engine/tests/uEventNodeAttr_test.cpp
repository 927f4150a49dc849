/*
 * Feeds small event elements to CEventNodeAttr::create and checks the fields it fills and the
 * warnings it logs. The XML is parsed first and the document's root passed to create; where
 * warnings matter, a LogLines is set up between the two steps, so parsing adds nothing to it.
 * Absent attributes leave the defaults, EVENT_TYPE_PRINTEND and EVENT_NEXT_STAY.
 */
#include "uEventNodeAttr.h"

#include <gtest/gtest.h>

#include "LogLines.h"

namespace vy {
namespace {

TEST(CEventNodeAttrTest, ReadsTypeAndNextStep) {
  // Values match in any letter case but attribute names do not: PrintStart is accepted, while Type
  // goes unused and costs one warning. toUrl keeps the spelling given, so _Stay selects
  // EVENT_NEXT_STAY and is stored as _Stay. An empty to counts as none.
  struct Case {
    std::string attributes;
    EnumEventType type;
    EnumEventNextAction next;
    std::string toUrl;
    size_t warnings;
  } cases[] = {
      {"", EVENT_TYPE_PRINTEND, EVENT_NEXT_STAY, "", 0},
      {"type=\"printend\"", EVENT_TYPE_PRINTEND, EVENT_NEXT_STAY, "", 0},
      {"type=\"PrintStart\"", EVENT_TYPE_PRINTSTART, EVENT_NEXT_STAY, "", 0},
      {"type=\"printcancel\" to=\"_CLOSE\"", EVENT_TYPE_PRINTCANCEL, EVENT_NEXT_CLOSE, "_CLOSE", 0},
      {"type=\"open\" to=\"_back\"", EVENT_TYPE_OPEN, EVENT_NEXT_BACK, "_back", 0},
      {"type=\"close\" to=\"_Stay\"", EVENT_TYPE_CLOSE, EVENT_NEXT_STAY, "_Stay", 0},
      {"type=\"PRINT\"", EVENT_TYPE_PRINTEND, EVENT_NEXT_STAY, "", 2},
      {"to=\"next.html\"", EVENT_TYPE_PRINTEND, EVENT_NEXT_GO, "next.html", 0},
      {"to=\"\"", EVENT_TYPE_PRINTEND, EVENT_NEXT_STAY, "", 0},
      {"Type=\"open\"", EVENT_TYPE_PRINTEND, EVENT_NEXT_STAY, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXml("<event " + c.attributes + "/>"));
    test::LogLines logLines;
    CEventNodeAttr e = CEventNodeAttr::create(doc.documentElement());
    EXPECT_EQ(e.eventType, c.type);
    EXPECT_EQ(e.nextAction, c.next);
    EXPECT_EQ(e.toUrl, c.toUrl);
    EXPECT_EQ(logLines.lines().size(), c.warnings);
  }
}

TEST(CEventNodeAttrTest, AnUnknownTypeWarnsTwice) {
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml("<event type=\"print\"/>"));
  test::LogLines logLines;
  CEventNodeAttr::create(doc.documentElement());
  // The first line shows the value in upper case, the second as the document wrote it.
  EXPECT_EQ(logLines.lines(),
            (std::vector<std::string>{
                "WARN [CEventNodeAttr]not found event type.:PRINT != PRINTSTART, PRINTEND, "
                "PRINTCANCEL, OPEN, CLOSE",
                "WARN [CEventNodeAttr]not use the value of attr.:event>type>print"}));
}

TEST(CEventNodeAttrTest, KeepsReportAndFrame) {
  XmlDocument doc;
  ASSERT_TRUE(doc.loadXml("<event report=\"r.php?a=1\" frame=\"main\" other=\"x\"/>"));
  CEventNodeAttr e = CEventNodeAttr::create(doc.documentElement());
  EXPECT_EQ(e.reportUrl, "r.php?a=1");
  EXPECT_EQ(e.frame, "main");
  EXPECT_TRUE(e.reportOk);
  EXPECT_EQ(vstr(EVENT_TYPE_PRINTEND), "EVENT_TYPE_PRINTEND");
  EXPECT_EQ(vstr(EVENT_TYPE_CLOSE), "EVENT_TYPE_CLOSE");
}

}  // namespace
}  // namespace vy
