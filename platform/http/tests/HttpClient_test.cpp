/*
 * Runs httpGet and httpsDownload against real sockets on the loopback address. LoopbackHttpServer
 * gives the replies and remembers the targets asked for; a port whose server is already gone
 * stands for a refused connection, and a bare listening socket for a server that stays silent. The
 * planted library check needs a process of its own, so it starts a disabled test as a child.
 */
#include "HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // The server lives only for this block, so the request goes to a port it has left.
    test::LoopbackHttpServer closed;
    port = closed.port();
  }
  const HttpReply reply = httpGet("http://127.0.0.1:" + std::to_string(port) + "/");
  // The request must fail, but in the transfer: any other error text shows that a libcurl was
  // loaded and used.
  EXPECT_NE(reply.error, "libcurl.so.4 cannot be loaded");
  EXPECT_NE(reply.transferError, 0);
}

TEST(HttpClientTest, OnlyA2xxReplyCarriesItsBody) {
  test::LoopbackHttpServer server;
  struct Case {
    int status;
    bool ok;
  } cases[] = {{200, true}, {201, true}, {302, false}, {404, false}, {500, false}};
  // The 302 has to come back as itself, which also shows that no redirect is followed.
  for (const Case& c : cases) {
    server.reply(c.status, "body");
    HttpReply reply = httpGet(server.baseUrl() + "/a/b?x=%2B&y=1");
    EXPECT_EQ(reply.ok, c.ok) << c.status;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.ok ? "body" : "") << c.status;
    EXPECT_EQ(reply.error.empty(), c.ok) << c.status;
  }
  // The escaped plus and the query must arrive as written, neither decoded nor escaped again.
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

// A server that takes the connection and never answers: the request gives up at its limit.
TEST(HttpClientTest, ARequestGivesUpAtItsTimeLimit) {
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the initializer, so the system picks a free one and getsockname reads it
  // back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
  // Nothing ever calls accept: the system completes the connection from the backlog, so the
  // request gets past connecting and waits for a reply until its one second is over.
  ASSERT_EQ(::listen(silent, 4), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const HttpReply reply =
      httpGet("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 1);
  ::close(silent);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.transferError, 28) << reply.error;  // CURLE_OPERATION_TIMEDOUT
}

TEST(HttpClientTest, IgnoresProxySettings) {
  test::LoopbackHttpServer server;
  server.reply(200, "direct");
  // A request that obeyed these would go to port 1 instead of the server and miss the "direct"
  // body.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  HttpReply reply = httpGet(server.baseUrl() + "/p");
  // The variables belong to the whole process and would reach the tests that run after this one.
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
  // The server speaks plain HTTP and had a 200 ready, so an empty list shows that the URL was
  // refused before any request was sent.
  EXPECT_TRUE(server.targets().empty());
}

}  // namespace
}  // namespace vy
