#include "HttpClient.h"

#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "PlantedLibrary.h"

namespace vy {
namespace {

// libcurl is opened by its full path: a copy planted in the current folder, which an empty or
// relative LD_LIBRARY_PATH entry would reach through a search, is never loaded.
TEST(HttpClientTest, APlantedLibcurlIsNeverLoaded) {
  EXPECT_EQ(test::runWithPlantedLibrary("libcurl.so.4",
                                        "HttpClientTest.DISABLED_RequestBesideAPlantedLibcurl"),
            0);
}

// Run only as the child of the test above.
TEST(HttpClientTest, DISABLED_RequestBesideAPlantedLibcurl) {
  if (!std::getenv("VY_PLANTED_CHILD")) GTEST_SKIP();
  int port;
  {
    test::LoopbackHttpServer closed;
    port = closed.port();
  }
  const HttpReply reply = httpGet("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_NE(reply.error, "libcurl.so.4 cannot be loaded");
  EXPECT_NE(reply.transferError, 0);
}

TEST(HttpClientTest, OnlyA2xxReplyCarriesItsBody) {
  test::LoopbackHttpServer server;
  struct Case {
    int status;
    bool ok;
  } cases[] = {{200, true}, {201, true}, {302, false}, {404, false}, {500, false}};
  for (const Case& c : cases) {
    server.reply(c.status, "body");
    HttpReply reply = httpGet(server.baseUrl() + "/a/b?x=%2B&y=1");
    EXPECT_EQ(reply.ok, c.ok) << c.status;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.ok ? "body" : "") << c.status;
    EXPECT_EQ(reply.error.empty(), c.ok) << c.status;
  }
  EXPECT_EQ(server.targets().back(), "/a/b?x=%2B&y=1");
}

TEST(HttpClientTest, ARefusedConnectionIsAFailureWithoutStatus) {
  int port;
  {
    test::LoopbackHttpServer closed;
    port = closed.port();
  }
  HttpReply reply = httpGet("http://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.status, 0);
  EXPECT_NE(reply.transferError, 0);
  EXPECT_TRUE(reply.body.empty());
}

TEST(HttpClientTest, IgnoresProxySettings) {
  test::LoopbackHttpServer server;
  server.reply(200, "direct");
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  HttpReply reply = httpGet(server.baseUrl() + "/p");
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.body, "direct");
}

TEST(HttpClientTest, ADownloadIsHttpsOnly) {
  test::LoopbackHttpServer server;
  server.reply(200, "archive");
  HttpReply reply = httpsDownload(server.baseUrl() + "/license", DownloadLimits{});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.transferError, 0);
  EXPECT_TRUE(reply.body.empty());
  EXPECT_TRUE(server.targets().empty());
}

}  // namespace
}  // namespace vy
