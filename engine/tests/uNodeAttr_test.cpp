/*
 * Two small readers each override the hook their base calls while reading: setAttr for an
 * attribute, setChild for a child node. They note what they are handed and answer whether they
 * used it, and the tests compare those notes with the warnings logged for refusals. LogLines must
 * exist before create runs, as reading and logging both happen inside it.
 */
#include "uNodeAttr.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "LogLines.h"
#include "uNode.h"

namespace vy {
namespace {

// A reader that uses the attributes named in `known` and fails on "boom".
class RecordingAttr : public CNodeAttr {
 public:
  // read is called on the finished object, because a virtual call made in the base constructor
  // would not reach the override.
  static RecordingAttr create(const XmlNode& node) {
    RecordingAttr r;
    r.read(node);
    return r;
  }
  std::vector<std::pair<std::string, std::string>> seen;
  std::string known = "a b c";

 protected:
  bool setAttr(const std::string& name, const std::string& value) override {
    // Thrown before the name is noted, so a failing attribute is absent from seen.
    if (name == "boom") throw std::runtime_error("bad");
    seen.emplace_back(name, value);
    return known.find(name) != std::string::npos;
  }
  const char* className() const override { return "RecordingAttr"; }
};

class RecordingNode : public CNode {
 public:
  static RecordingNode create(const XmlNode& node) {
    RecordingNode r;
    r.read(node);
    return r;
  }
  std::vector<std::string> seen;

 protected:
  bool setChild(XmlNodeType, const std::string& name, const XmlNode&) override {
    seen.push_back(name);
    return name == "use";
  }
  const char* className() const override { return "RecordingNode"; }
};

XmlNode parse(XmlDocument& doc, const std::string& text) {
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(doc.loadXml(text)) << doc.parseError();
  return doc.documentElement();
}

TEST(CNodeAttrTest, HandsEveryAttributeInOrderAndWarnsOnUnused) {
  XmlDocument doc;
  test::LogLines logLines;
  RecordingAttr r = RecordingAttr::create(parse(doc, "<e xmlns:v=\"u\" a=\"\" x=\"1\" b=\"2\"/>"));
  EXPECT_EQ(r.seen, (std::vector<std::pair<std::string, std::string>>{
                        {"xmlns:v", "u"}, {"a", ""}, {"x", "1"}, {"b", "2"}}));
  EXPECT_EQ(logLines.lines(),
            (std::vector<std::string>{"WARN [RecordingAttr]not use the value of attr.:e>xmlns:v>u",
                                      "WARN [RecordingAttr]not use the value of attr.:e>x>1"}));
  EXPECT_EQ(r.element().nodeName(), "e");
}

TEST(CNodeAttrTest, AFailingAttributeStopsTheReading) {
  XmlDocument doc;
  test::LogLines logLines;
  // The exception does not leave create: it becomes one error line, and b is never handed over.
  RecordingAttr r = RecordingAttr::create(parse(doc, "<e a=\"1\" boom=\"2\" b=\"3\"/>"));
  EXPECT_EQ(r.seen, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
  EXPECT_EQ(logLines.lines(), (std::vector<std::string>{"ERROR[RecordingAttr]err attr.:boom>2"}));
}

TEST(CNodeAttrTest, ANullNodeReadsNothing) {
  test::LogLines logLines;
  RecordingAttr a = RecordingAttr::create(XmlNode());
  RecordingNode n = RecordingNode::create(XmlNode());
  EXPECT_TRUE(a.seen.empty());
  EXPECT_TRUE(n.seen.empty());
  EXPECT_TRUE(a.element().isNull());
  EXPECT_TRUE(logLines.lines().empty());
}

TEST(CNodeTest, WarnsOnlyForRefusedElements) {
  XmlDocument doc;
  test::LogLines logLines;
  // The text, comment and CDATA nodes are refused too, but only the element is warned about. The
  // line breaks between tags are not handed over at all.
  RecordingNode r = RecordingNode::create(
      parse(doc, "<e>\n  <use/>\n  <other/> text <!--c--><![CDATA[d]]>\n</e>"));
  EXPECT_EQ(r.seen,
            (std::vector<std::string>{"use", "other", "#text", "#comment", "#cdata-section"}));
  EXPECT_EQ(logLines.lines(),
            (std::vector<std::string>{"WARN [RecordingNode]not use element.:other"}));
}

}  // namespace
}  // namespace vy
