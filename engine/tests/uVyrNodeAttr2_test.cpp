/*
 * Checks how the attributes of a root element become settings, and what is logged when a value
 * cannot be used. Each case is parsed from a one-element document while the log is captured, so
 * the resulting settings and the number of log lines are tested together. The last test pins the
 * exact wording and order of the lines.
 */
#include "uVyrNodeAttr2.h"

#include <functional>
#include <gtest/gtest.h>

#include "LogLines.h"

namespace vy {
namespace {

// The attributes are pasted into the tag as they stand, so callers must pass them already quoted
// as XML. A failed parse is reported but does not stop the reading. Without a vector for the lines
// they are dropped.
CVyrNodeAttr readRoot(const std::string& attributes, std::vector<std::string>* lines = nullptr) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml("<vyr " + attributes + "/>")) << doc.parseError();
  // Capturing has to begin before the attributes are read, or the lines written during the reading
  // would be missed.
  test::LogLines logLines;
  CVyrNodeAttr attr = CVyrNodeAttr::create(doc.documentElement());
  if (lines) *lines = logLines.lines();
  return attr;
}

TEST(CVyrNodeAttrTest, Defaults) {
  // A default object, a null node and an element without attributes must all agree.
  for (const CVyrNodeAttr& a : {CVyrNodeAttr(), CVyrNodeAttr::create(XmlNode()), readRoot("")}) {
    EXPECT_FALSE(a.isAutoPrint);
    EXPECT_EQ(a.paperFit, PAPER_FIT_NONE);
    EXPECT_EQ(a.version, 0);
    EXPECT_EQ(a.dpi, 96);
    EXPECT_EQ(a.width, 2100);
    EXPECT_EQ(a.height, 2970);
    EXPECT_TRUE(a.canPrint);
    EXPECT_FALSE(a.isInkscape);
    EXPECT_EQ(a.trayNumber, -1);
    EXPECT_EQ(a.paperTypeValue, "");
  }
}

// A rejected value leaves the default in place: dpi stays 96 for text, zero, a negative number and
// infinity, with one line logged. A bad version logs two lines, an error and the unused-attribute
// warning. print="maybe" also keeps its default, but logs nothing.
TEST(CVyrNodeAttrTest, ReadsEachAttribute) {
  using Check = std::function<void(const CVyrNodeAttr&)>;
  struct Case {
    std::string attributes;
    Check check;
    size_t warnings;  // unused-attribute warnings (and error lines) expected
  } cases[] = {
      {"dpi=\"abc\"", [](auto& a) { EXPECT_EQ(a.dpi, 96); }, 1},
      {"dpi=\"0\"", [](auto& a) { EXPECT_EQ(a.dpi, 96); }, 1},
      {"dpi=\"-72\"", [](auto& a) { EXPECT_EQ(a.dpi, 96); }, 1},
      {"dpi=\"inf\"", [](auto& a) { EXPECT_EQ(a.dpi, 96); }, 1},
      {"dpi=\"72.5\"", [](auto& a) { EXPECT_EQ(a.dpi, 72.5); }, 0},
      {"editor=\"Inkscape\"",
       [](auto& a) {
         EXPECT_TRUE(a.isInkscape);
         // Naming this editor changes the default resolution from 96 to 90.
         EXPECT_EQ(a.dpi, 90);
       },
       0},
      {"editor=\"inkscape0.46\" dpi=\"100\"",
       [](auto& a) {
         EXPECT_TRUE(a.isInkscape);
         // An explicit dpi wins over the editor's 90, and the editor name matches in lower case
         // with a version number attached.
         EXPECT_EQ(a.dpi, 100);
       },
       0},
      {"editor=\"word\"",
       [](auto& a) {
         EXPECT_FALSE(a.isInkscape);
         EXPECT_EQ(a.dpi, 96);
       },
       1},
      {"version=\"4.1\"", [](auto& a) { EXPECT_EQ(a.version, 4.1); }, 0},
      {"version=\"x\"", [](auto& a) { EXPECT_EQ(a.version, 0); }, 2},
      {"version=\"-2\"", [](auto& a) { EXPECT_EQ(a.version, 0); }, 2},
      {"fit-svg=\"Both\"", [](auto& a) { EXPECT_EQ(a.paperFit, PAPER_FIT_BOTH); }, 0},
      {"fitsvg=\"width\"", [](auto& a) { EXPECT_EQ(a.paperFit, PAPER_FIT_WIDTH); }, 0},
      {"fitsvg=\"height\" fit-svg=\"none\"", [](auto& a) { EXPECT_EQ(a.paperFit, PAPER_FIT_NONE); },
       1},
      {"tray_number=\"2\"", [](auto& a) { EXPECT_EQ(a.trayNumber, 2); }, 0},
      {"tray_number=\"two\"", [](auto& a) { EXPECT_EQ(a.trayNumber, -1); }, 1},
      {"print=\"no\"", [](auto& a) { EXPECT_FALSE(a.canPrint); }, 0},
      {"print=\"maybe\"", [](auto& a) { EXPECT_TRUE(a.canPrint); }, 0},
      {"auto-print=\"TRUE\"", [](auto& a) { EXPECT_TRUE(a.isAutoPrint); }, 0},
      {"AUTO-PRINT=\"yes\"", [](auto& a) { EXPECT_TRUE(a.isAutoPrint); }, 0},
      {"PRINTERNAME=\"P1\"", [](auto& a) { EXPECT_EQ(a.printerName, "P1"); }, 0},
      {"printername=\"P2\"", [](auto& a) { EXPECT_EQ(a.printerName, "P2"); }, 0},
      {"width=\"1000.5\" height=\"x\"",
       [](auto& a) {
         EXPECT_EQ(a.width, 1000.5);
         // A bad height falls back by itself; the valid width beside it is kept.
         EXPECT_EQ(a.height, 2970);
       },
       1},
      {"orientation=\"Landscape\" paper-type=\"B5\" paper-name=\"n\" title=\"t\" pslad=\"1,2\" "
       "auto-pdf-filename=\"f.pdf\" dedicated-papername=\"d\"",
       [](auto& a) {
         EXPECT_EQ(a.orientation, "Landscape");
         EXPECT_EQ(a.paperTypeValue, "B5");
         EXPECT_EQ(a.paperName, "n");
         EXPECT_EQ(a.title, "t");
         EXPECT_EQ(a.pslad, "1,2");
         EXPECT_EQ(a.autoPdfFilename, "f.pdf");
         EXPECT_EQ(a.dedicated_paper_name, "d");
       },
       0},
      {"xmlns:vyr=\"urn:v\" xmlns=\"urn:d\" other=\"1\"", [](auto&) {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    std::vector<std::string> lines;
    CVyrNodeAttr a = readRoot(c.attributes, &lines);
    c.check(a);
    // The count is exact, so an unexpected extra line fails the case just as a missing one does.
    EXPECT_EQ(lines.size(), c.warnings);
  }
}

TEST(CVyrNodeAttrTest, LogsTheBadVersionAndTheUnusedAttribute) {
  std::vector<std::string> lines;
  readRoot("version=\"x\"", &lines);
  // The format error comes before the warning, which joins element, attribute and value with ">".
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ERROR[CVyrNodeAttr]check version format. format : #.####:x",
                       "WARN [CVyrNodeAttr]not use the value of attr.:vyr>version>x"}));
}

}  // namespace
}  // namespace vy
