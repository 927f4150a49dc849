/*
 * Drives CBrowser against a local HTTP server and checks both directions: the request targets it
 * sends and the results it makes from the replies. A test sets a reply, calls the browser, then
 * reads the targets back in the order they were sent. A reply stays in force until the next one is
 * set. Session and base URL come from the process-wide command parameters, so the fixture sets
 * them before each test and clears them afterwards.
 */
#include "uBrowser3.h"

#include <gtest/gtest.h>

#include "LogLines.h"
#include "LoopbackHttpServer.h"
#include "ServiceUrls.h"
#include "uBase64Util.h"
#include "uCommandParams.h"

namespace vy {
namespace {

class CBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commandParams::setParams(
        {"doc.xml", "-s", "S1&x=y", "-bu", "https://host.example/app/sub/page.html"});
  }
  void TearDown() override { commandParams::setParams(std::vector<std::string>{}); }

  // Must stay declared before browser, whose initializer reads the server's base URL.
  test::LoopbackHttpServer server;
  CBrowser browser{server.baseUrl() + "/inapi/vyr/1"};
};

TEST_F(CBrowserTest, UrlParameterEscapesPlusAndEqualsOnly) {
  // "~~~>" encodes to "fn5+Pg==" and "???" to "Pz8/": "+", "=" and "/" all occur.
  EXPECT_EQ(CBrowser::urlParameter("~~~>"), "fn5%2BPg%3D%3D");
  EXPECT_EQ(CBrowser::urlParameter("???"), "Pz8/");
  // 120 bytes, a multiple of three, give 160 Base64 characters without padding. That is long
  // enough to show a line break after 76, and nothing in it needs escaping.
  std::string longUrl = "https://host.example/" + std::string(99, 'a');
  std::string b = CBrowser::urlParameter(longUrl);
  EXPECT_EQ(b.find_first_of("\r\n"), std::string::npos);
  EXPECT_GT(b.size(), 76u);
  EXPECT_EQ(b, CBase64Util::encode(longUrl));
}

TEST_F(CBrowserTest, DownloadsThroughTheService) {
  server.reply(200, "/tmp/zz123");
  EXPECT_EQ(browser.downloadFileFromBrowser("img/a.png"), "/tmp/zz123");
  // "~~~>" starts at byte 30, a multiple of three, so its "fn5+Pg==" appears intact at the end of
  // the encoded URL and must be escaped there.
  EXPECT_EQ(browser.downloadFileFromBrowser("https://other.example/b.png?x=~~~>"), "/tmp/zz123");
  server.reply(200, "ok, 表");
  EXPECT_EQ(browser.downloadString("../r.php"), "ok, 表");
  server.reply(200, "ignored");
  browser.go("next.html?a=1", "main frame&x");

  std::vector<std::string> targets = server.targets();
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].substr(0, targets[0].find('?')), "/inapi/vyr/1/download");
  EXPECT_EQ(test::requestedUrl(targets[0]), "https://host.example/app/sub/img/a.png");
  EXPECT_EQ(test::requestedUrl(targets[1]), "https://other.example/b.png?x=~~~>");
  EXPECT_NE(targets[1].find("url=aHR0cHM6Ly9vdGhlci5leGFtcGxlL2IucG5nP3g9fn5%2BPg%3D%3D&s="),
            std::string::npos)
      << targets[1];
  EXPECT_EQ(targets[0].substr(targets[0].find("&s=")), "&s=S1%26x%3Dy");
  EXPECT_EQ(targets[2].substr(0, targets[2].find('?')), "/inapi/vyr/1/downloadText");
  // ".." climbs from /app/sub/ to /app/.
  EXPECT_EQ(test::requestedUrl(targets[2]), "https://host.example/app/r.php");
  EXPECT_EQ(targets[3].substr(0, targets[3].find('?')), "/inapi/vyr/1/action");
  // The next URL is sent as written, without resolving it.
  EXPECT_EQ(test::requestedUrl(targets[3]), "next.html?a=1");
  EXPECT_EQ(targets[3].substr(targets[3].find("&s=")), "&s=S1%26x%3Dy&target=main%20frame%26x");
}

TEST_F(CBrowserTest, AFailedRequestGivesAnEmptyResult) {
  for (int status : {404, 500}) {
    server.reply(status, "/tmp/zz1");
    test::LogLines logLines;
    EXPECT_EQ(browser.downloadFileFromBrowser("a.png"), "");
    EXPECT_EQ(browser.downloadString("a.txt"), "");
    // Two failed requests write two lines each: first the address, then the status code. The body
    // of a failed reply must not come back as a file path.
    ASSERT_EQ(logLines.lines().size(), 4u);
    EXPECT_EQ(logLines.lines()[0].rfind("ERROR[browser.webstream.]" + server.baseUrl(), 0), 0u);
    EXPECT_EQ(
        logLines.lines()[1].rfind("ERROR[browser.webstream.code : ]" + std::to_string(status), 0),
        0u);
  }
  server.reply(200, "");
  EXPECT_EQ(browser.downloadFileFromBrowser("a.png"), "");

  // With nothing listening on port 1 the connection itself fails. go has no result to compare, so
  // it only has to return.
  CBrowser refused{"http://127.0.0.1:1/inapi/vyr/1"};
  EXPECT_EQ(refused.downloadString("a.txt"), "");
  refused.go("x", "y");
}

TEST_F(CBrowserTest, WithoutTheServiceFilesAreLocal) {
  // Without "-s" a file name is returned as given and no request is sent. Text downloads and go
  // still reach the service, with an empty "s".
  commandParams::setParams({"doc.xml"});
  EXPECT_EQ(browser.downloadFileFromBrowser("/home/u/a.png"), "/home/u/a.png");
  EXPECT_TRUE(server.targets().empty());
  server.reply(200, "ok");
  EXPECT_EQ(browser.downloadString("https://h/r"), "ok");
  browser.go("https://h/n", "_top");
  std::vector<std::string> targets = server.targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_NE(targets[0].find("&s="), std::string::npos);
  EXPECT_EQ(targets[0].substr(targets[0].find("&s=")), "&s=");
  EXPECT_EQ(test::requestedUrl(targets[0]), "https://h/r");
}

TEST_F(CBrowserTest, RepliesAreUtf8) {
  server.reply(200, "/tmp/フォルダ/zz1");
  EXPECT_EQ(browser.downloadFileFromBrowser("a.png"), "/tmp/フォルダ/zz1");
  // The byte FF cannot occur in UTF-8; it is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
  server.reply(200, "bad\xFF");
  EXPECT_EQ(browser.downloadString("a.txt"), "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vy
