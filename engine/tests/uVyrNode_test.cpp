#include "uVyrNode.h"

#include <gtest/gtest.h>

#include "Folders.h"
#include "LogLines.h"
#include "LoopbackHttpServer.h"
#include "ServiceUrls.h"
#include "SettingsStore.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "uBase64Util.h"
#include "uCommandParams.h"

namespace vy {
namespace {

XmlDocument loadData(const std::string& name) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadFile(std::string(VY_TEST_DATA_DIR) + "/" + name)) << doc.parseError();
  return doc;
}

XmlDocument loadText(const std::string& text) {
  XmlDocument doc;
  EXPECT_TRUE(doc.loadXml(text)) << doc.parseError();
  return doc;
}

TEST(CVyrNodeTest, ReadsShownAndHiddenPagesEventsAndSettings) {
  CHeadlessViewerContext book;
  CVyrNode model(book);
  model.create(loadData("pages.xml"), 3);

  EXPECT_EQ(model.b, 3);
  ASSERT_EQ(model.getPageCount(), 2);
  EXPECT_EQ(model.listPageId, (std::vector<std::string>{"p1", ""}));
  EXPECT_EQ(model.getPageXml(1).getAttribute("id"), std::optional<std::string>("p1"));
  EXPECT_EQ(model.getPageXml(2).getAttribute("chapter-name"), std::optional<std::string>("c"));
  EXPECT_EQ(model.listPageNodeAttr[0].copy, 2);
  EXPECT_EQ(model.listPageNodeAttr[1].nowNode(), model.getPageXml(2));
  EXPECT_TRUE(model.getPageXml(0).isNull());
  EXPECT_TRUE(model.getPageXml(3).isNull());
  EXPECT_EQ(model.listPageIdHidden, (std::vector<std::string>{"bg"}));
  EXPECT_EQ(model.getHiddenPageXml(1).getAttribute("type"), std::optional<std::string>("hidden"));
  EXPECT_TRUE(model.getHiddenPageXml(2).isNull());

  EXPECT_EQ(model.attr.title, "Pages");
  EXPECT_EQ(model.defaultDpi, 72);
  EXPECT_EQ(book.paperType().getDefaultPaperSize(), (RPaperSize{2570, 1820}));
  EXPECT_EQ(book.paperType().getPaperOrientation(), poLandscape);
  EXPECT_FALSE(book.isInkscape());

  // No "dialog" element: one copy, the whole range, no dialog.
  EXPECT_FALSE(model.dialog.isSet);
  EXPECT_FALSE(model.dialog.visible);
  EXPECT_EQ(model.dialog.copy, 1);
  EXPECT_EQ(model.dialog.fromPage, -1);
  ASSERT_TRUE(model.pslad.has_value());
  EXPECT_EQ(model.pslad->iDBSwitch, 1);
  EXPECT_EQ(model.pslad->pName, "form");
  EXPECT_EQ(model.printerFilterXml.nodeName(), "printerFilter");

  ASSERT_EQ(model.events.size(), 3u);
  CEventNodeAttr end = model.getEvent(EVENT_TYPE_PRINTEND);
  EXPECT_EQ(end.reportUrl, "end.php?id=5");
  EXPECT_EQ(end.nextAction, EVENT_NEXT_GO);
  EXPECT_EQ(end.frame, "main");
  CEventNodeAttr none = model.getEvent(EVENT_TYPE_CLOSE);
  EXPECT_EQ(none.nextAction, EVENT_NEXT_STAY);
  EXPECT_EQ(none.reportUrl, "");
  EXPECT_TRUE(none.reportOk);
}

TEST(CVyrNodeTest, ReadsAShiftJisDocument) {
  CHeadlessViewerContext book;
  CVyrNode model(book);
  model.create(loadData("sjis.xml"), 0);
  EXPECT_EQ(model.attr.title, "表～\\");
  EXPECT_EQ(model.listPageId, (std::vector<std::string>{"表"}));
  EXPECT_EQ(book.paperType().getDefaultPaperSize(), (RPaperSize{1000, 1480}));
}

TEST(CVyrNodeTest, ControlElementsAndTheirOrder) {
  CHeadlessViewerContext book;
  CVyrNode model(book);
  model.create(loadText("<vyr editor=\"inkscape\" paper-type=\"user\" width=\"1000\" height=\"500\""
                        " orientation=\"Landscape\">"
                        "<dialog copy=\"2\"/><Page/><page type=\"Hidden\"/><dialog copy=\"3\"/>"
                        "<pslad pName=\"a\"/><pslad pName=\"b\"/></vyr>"),
               0);
  EXPECT_TRUE(book.isInkscape());
  EXPECT_EQ(model.defaultDpi, 90);
  // Only the exact "landscape" turns the paper.
  EXPECT_EQ(book.paperType().getDefaultPaperSize(), (RPaperSize{1000, 500}));
  EXPECT_EQ(book.paperType().getPaperName(), "USER");
  EXPECT_EQ(model.getPageCount(), 1);
  EXPECT_TRUE(model.listPageIdHidden.empty());
  EXPECT_EQ(model.dialog.copy, 3);
  EXPECT_TRUE(model.dialog.visible);
  EXPECT_EQ(model.pslad->pName, "b");
  EXPECT_TRUE(model.printerFilterXml.isNull());
}

TEST(CVyrNodeTest, AnotherRootGivesNoPagesButDefaults) {
  CHeadlessViewerContext book;
  book.inkscape = true;
  CVyrNode model(book);
  model.create(
      loadText("<!-- Created with Inkscape (http://www.inkscape.org/) --><html><page/></html>"), 0);
  EXPECT_EQ(model.getPageCount(), 0);
  EXPECT_TRUE(model.listPageIdHidden.empty());
  EXPECT_EQ(model.dialog.copy, 1);
  EXPECT_TRUE(model.attr.canPrint);
  EXPECT_FALSE(model.pslad.has_value());
  EXPECT_TRUE(book.isInkscape());
  EXPECT_EQ(model.getEvent(EVENT_TYPE_PRINTSTART).nextAction, EVENT_NEXT_STAY);
}

TEST(CVyrNodeTest, APlainSvgIsOnePage) {
  CHeadlessViewerContext book;
  CVyrNode model(book);
  XmlDocument doc = loadData("plain.svg");
  model.create(doc, 0);
  ASSERT_EQ(model.getPageCount(), 1);
  EXPECT_EQ(model.listPageId, (std::vector<std::string>{"svg"}));
  EXPECT_EQ(model.getPageXml(1), doc.documentElement());
  EXPECT_FALSE(book.isInkscape());
  EXPECT_EQ(model.defaultDpi, 96);
  EXPECT_EQ(book.paperType().getPaperName(), "USER");
  EXPECT_EQ(book.paperType().getDefaultPaperSize(), (RPaperSize{1000, 1480}));
  EXPECT_EQ(model.getPageXml(1).getAttribute("viewBox"), std::optional<std::string>("0 0 100 148"));
  EXPECT_EQ(model.attr.dpi, 96);
  EXPECT_EQ(model.dialog.copy, 1);
}

TEST(CVyrNodeTest, SvgPaperFromTheRootSize) {
  struct Case {
    std::string root;
    RPaperSize size;
    std::string name;
  } cases[] = {
      {"<svg/>", {2100, 2970}, "USER"},
      {"<svg width=\"\" height=\"800\"/>", {2100, 2970}, "A4"},
      {"<svg width=\"800\" height=\"\"/>", {2100, 2970}, "A4"},
      {"<svg width=\"800\"/>", {800, 2970}, "USER"},
      {"<svg width=\"210mm\" height=\"100%\"/>", {2100, 2970}, "USER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    CHeadlessViewerContext book;
    CVyrNode model(book);
    model.create(loadText(c.root), 0);
    EXPECT_EQ(book.paperType().getDefaultPaperSize(), c.size);
    EXPECT_EQ(book.paperType().getPaperName(), c.name);
    EXPECT_EQ(book.paperType().getPaperOrientation(), poPortrait);
    EXPECT_EQ(model.getPageCount(), 1);
  }
}

TEST(CVyrNodeTest, RewritesInkscapeSizesToTenthsOfAMillimetre) {
  struct Case {
    std::string document;
    std::optional<std::string> width, height, viewBox;
    RPaperSize paper;
  } cases[] = {
      {"<svg inkscape:version=\"0.46\" width=\"210mm\" height=\"90\"/>",
       "2100",
       "254",
       "0 0 2100 254",
       {2100, 254}},
      // The editor's comment marks the document as well.
      {"<!-- Created with Inkscape (http://www.inkscape.org/) --><svg width=\"45\" height=\"9mm\" "
       "viewBox=\"0 0 1 1\"/>",
       "127",
       "90",
       "0 0 127 90",
       {127, 90}},
      // No size is created and none becomes 0; the view box then stays as it was.
      {"<svg inkscape:version=\"1.0\" width=\"210mm\"/>",
       "2100",
       std::nullopt,
       std::nullopt,
       {2100, 2970}},
      {"<svg inkscape:version=\"1.0\" width=\"100%\" height=\"0mm\" viewBox=\"0 0 5 5\"/>",
       "100%",
       "0mm",
       "0 0 5 5",
       {2100, 2970}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    CHeadlessViewerContext book;
    CVyrNode model(book);
    model.create(loadText(c.document), 0);
    XmlNode root = model.getPageXml(1);
    EXPECT_TRUE(book.isInkscape());
    EXPECT_EQ(model.defaultDpi, 90);
    EXPECT_EQ(root.getAttribute("width"), c.width);
    EXPECT_EQ(root.getAttribute("height"), c.height);
    EXPECT_EQ(root.getAttribute("viewBox"), c.viewBox);
    EXPECT_EQ(book.paperType().getDefaultPaperSize(), c.paper);
  }
}

TEST(CVyrNodeTest, AnInkscapeFileFromDisk) {
  CHeadlessViewerContext book;
  CVyrNode model(book);
  XmlDocument doc = loadData("inkscape.svg");
  model.create(doc, 0);
  EXPECT_TRUE(book.isInkscape());
  // The rewritten sizes are in the document itself.
  EXPECT_NE(doc.xml().find("width=\"2100\" height=\"254\" viewBox=\"0 0 2100 254\""),
            std::string::npos)
      << doc.xml();
}

class CVyrNodeEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commandParams::setParams(
        {"doc.xml", "-s", "S", "-bu", "https://host.example/app/", "-v", "4.0202"});
  }
  void TearDown() override { commandParams::setParams(std::vector<std::string>{}); }

  std::string lastReportedUrl() { return test::requestedUrl(server.targets().back()); }

  test::LoopbackHttpServer server;
  CHeadlessViewerContext book{server.baseUrl() + "/inapi/vyr/1"};
};

TEST_F(CVyrNodeEventTest, ReportsTheFirstEventOfTheType) {
  CVyrNode model(book);
  model.create(loadData("pages.xml"), 0);

  server.reply(200, "ok, printed");
  CEventNodeAttr start = model.onEvent(EVENT_TYPE_PRINTSTART);
  EXPECT_TRUE(start.reportOk);
  EXPECT_EQ(lastReportedUrl(), "https://host.example/app/start.php?vyver=4.0202");

  server.reply(200, "refused: no paper");
  CEventNodeAttr end = model.onEvent(EVENT_TYPE_PRINTEND);
  EXPECT_EQ(lastReportedUrl(), "https://host.example/app/end.php?id=5&vyver=4.0202");
  EXPECT_FALSE(end.reportOk);
  EXPECT_EQ(end.reportMessage, "refused: no paper");
  EXPECT_EQ(end.nextAction, EVENT_NEXT_GO);
  EXPECT_EQ(end.toUrl, "next.html");
  // The stored event keeps the result.
  EXPECT_FALSE(model.getEvent(EVENT_TYPE_PRINTEND).reportOk);
  EXPECT_EQ(server.targets().size(), 2u);

  // An event without a report sends nothing and counts as accepted.
  CEventNodeAttr open = model.onEvent(EVENT_TYPE_OPEN);
  EXPECT_TRUE(open.reportOk);
  EXPECT_EQ(server.targets().size(), 2u);
}

TEST_F(CVyrNodeEventTest, OnlyARepliesStartingWithOkAreAccepted) {
  CVyrNode model(book);
  model.create(loadText("<vyr><event type=\"printstart\" report=\"https://app/r\"/></vyr>"), 0);
  struct Case {
    int status;
    std::string reply;
    bool ok;
  } cases[] = {
      {200, "ok", true},   {200, "ok, printed", true}, {200, "okay", true}, {200, "OK", false},
      {200, " ok", false}, {200, "", false},           {500, "ok", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    server.reply(c.status, c.reply);
    CEventNodeAttr e = model.onEvent(EVENT_TYPE_PRINTSTART);
    EXPECT_EQ(e.reportOk, c.ok);
    EXPECT_EQ(e.reportMessage, c.ok || c.status != 200 ? "" : c.reply);
  }
  EXPECT_EQ(lastReportedUrl(), "https://app/r?vyver=4.0202");
}

}  // namespace
}  // namespace vy

namespace vy {
namespace {

TEST(CVyrNodeLogTest, LogsWhatItReads) {
  test::TempHome home;
  SettingsStore settings;
  settings.write("Software\\\\vyr2", "log", "1");
  settings.write("Software\\\\vyr2", "level", "trace");
  log.openViewerLog(settings, dataFolder());
  std::string text;
  {
    CHeadlessViewerContext book;
    CVyrNode model(book);
    // A run of like children is one line and one that names its length.
    model.create(loadText("<vyr><page id=\"p1\" x=\"1\"/>\n<!--c--><pslad/><x/><x/><x/><y/></vyr>"),
                 0);
    text = test::readFile(log.fileName());
  }
  log.isDebug = log.isTrace = log.isOutFile = false;
  for (const char* line :
       {"TRACE[CVyrNode]>open. : \n", "INFO [CVyrNode]open.:<vyr>\n",
        "TRACE[>vyrnode_readVyrNodeAttr] : \n", "INFO [vyr]nodeName:page\n",
        "DEBUG[CPageNodeAttr]use.:page>id>p1\n",
        "WARN [CPageNodeAttr]not use the value of attr.:page>x>1\n",
        "TRACE[CVyrNode]> addPage. : \n", "INFO [vyr]nodeName:#comment\n",
        "INFO [vyr]nodeName:pslad\n", "INFO [vyr]nodeName:x\n", "INFO [vyr]nodeName:x x3\n",
        "INFO [vyr]nodeName:y\n", "INFO [CVyrNode]pageCount=:1\n", "TRACE[CVyrNode]<open. : \n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("nodeName:x\n"), text.rfind("nodeName:x\n")) << text;
}

}  // namespace
}  // namespace vy
