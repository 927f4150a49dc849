// The viewer's action routes served in process: a real HTTP client plays the viewer and a real
// WebSocket client the page, so each action is followed from the request to the page's frame
// and each download from the page's answer back to the reply.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "TempHome.h"
#include "app/app.h"
#include "app/vy/vy.h"
#include "app/vy3/vy3.h"
#include "app/vyp/vyp.h"
#include "net/HttpServer.h"

namespace vy::vyp {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Page = websocket::stream<tcp::socket>;
using namespace std::chrono_literals;

const std::string versionReply = "{\"type\":\"version\",\"version\":\"4.0202\",\"data\":\"\"}\n";

class ActionApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = home_.path() + "/tmp/";
    std::filesystem::create_directory(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    server_ = std::make_unique<net::HttpServer>(
        [routes = app::Router()](const std::shared_ptr<net::Exchange>& e) { routes->serve(e); });
    ASSERT_FALSE(server_->listen(0));
    runner_ = std::thread([this] { server_->run(2); });
  }
  void TearDown() override {
    setDownloadWait(60s);
    server_->stop();
    runner_.join();
    unsetenv("TMPDIR");
  }

  // Opens a page's session and returns it with its session ID.
  std::pair<std::unique_ptr<Page>, std::string> open(const std::string& route,
                                                     api::SessionRegistry& registry) {
    auto before = registry.ids();
    auto ws = std::make_unique<Page>(client_);
    ws->next_layer().connect({asio::ip::address_v4::loopback(), server_->port()});
    ws->handshake("localhost", route);
    // The session is filed before its first frame is read; a version query waits for that.
    EXPECT_EQ(ask(*ws, R"({"type":"version"})"), versionReply);
    for (const auto& id : registry.ids())
      if (std::find(before.begin(), before.end(), id) == before.end()) return {std::move(ws), id};
    ADD_FAILURE() << "no session filed";
    return {std::move(ws), ""};
  }

  // One request as the viewer makes it, answered on another thread: downloads block.
  std::future<std::string> call(const std::string& target,
                                std::vector<std::pair<std::string, std::string>> fields = {}) {
    return std::async(std::launch::async, [port = server_->port(), target, fields] {
      asio::io_context context;
      beast::tcp_stream stream(context);
      stream.connect({asio::ip::address_v4::loopback(), port});
      http::request<http::empty_body> request{http::verb::get, target, 11};
      request.set(http::field::host, "localhost");
      for (const auto& [name, value] : fields) request.insert(name, value);
      http::write(stream, request);
      beast::flat_buffer buffer;
      http::response<http::string_body> response;
      http::read(stream, buffer, response);
      EXPECT_EQ(response.result(), http::status::ok) << target;
      return response.body();
    });
  }

  static void sendText(Page& ws, const std::string& text) {
    ws.text(true);
    ws.write(asio::buffer(text));
  }
  static void sendBinary(Page& ws, const std::string& bytes) {
    ws.binary(true);
    ws.write(asio::buffer(bytes));
  }
  static std::string receive(Page& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  static std::string ask(Page& ws, const std::string& text) {
    sendText(ws, text);
    return receive(ws);
  }

  // The files the service wrote for downloads.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_))
      names.push_back(entry.path().filename());
    return names;
  }

  test::TempHome home_;
  std::string tmp_;
  asio::io_context client_;
  std::unique_ptr<net::HttpServer> server_;
  std::thread runner_;
};

TEST_F(ActionApiTest, ActionsReachThePageAsMessages) {
  auto [page, id] = open("/api/vyr/2/connect", vy3::registry());
  struct Case {
    std::string route, query, message;
  };
  // "aHR0cDovL2gvYT94PTEmeT08Mj4=" is the Base64 of "http://h/a?x=1&y=<2>".
  const Case cases[] = {
      {"actionBack", "", R"({"type":"back","data":""})"},
      {"actionClose", "", R"({"type":"close","data":""})"},
      {"action", "&url=aHR0cDovL2gvYT94PTEmeT08Mj4%3D&target=main",
       R"({"type":"location","url":"http://h/a?x=1\u0026y=\u003c2\u003e","data":"",)"
       R"("frame":"main"})"},
      // An empty address and an empty frame are left out.
      {"action", "&url=&target=", R"({"type":"location","data":""})"},
      {"action", "", R"({"type":"location","data":""})"},
      // An unescaped "+" becomes a blank and cuts the address: "YWJj" is "abc".
      {"action", "&url=YWJj+2Rl&target=t",
       R"({"type":"location","url":"abc","data":"","frame":"t"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("/inapi/vyr/1/" + c.route + "?s=" + id + c.query).get(), "") << c.route;
    EXPECT_EQ(receive(*page), c.message + "\n") << c.route << c.query;
  }
}

TEST_F(ActionApiTest, RequestsFromABrowserOrForNoReachableSessionSendNothing) {
  auto [page, id] = open("/api/vyr/2/connect", vy3::registry());
  auto [firstGeneration, firstId] = open("/api/vyr/connect", vy1::registry());
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string session;
    Fields fields;
  };
  const Case cases[] = {
      {id, {{"Origin", "http://127.0.0.1:8000"}}},
      {id, {{"Origin", ""}, {"Origin", "null"}}},  // not only the first "Origin" counts
      {id, {{"Sec-Fetch-Site", "same-site"}}},
      {id, {{"Sec-Fetch-Mode", "no-cors"}}},
      {id, {{"Sec-Fetch-Dest", "image"}}},
      {"", {}},
      {firstId, {}},
      {"0123456789abcdefghij", {}},
  };
  for (const auto& c : cases)
    for (std::string route : {"actionBack", "actionClose", "action", "download", "downloadText"})
      EXPECT_EQ(call("/inapi/vyr/1/" + route + "?url=YQ%3D%3D&s=" + c.session, c.fields).get(), "")
          << route << " " << c.session;
  // An empty "Origin" alone is no browser's: the back action goes through, and it is the
  // first message either page gets.
  EXPECT_EQ(call("/inapi/vyr/1/actionBack?s=" + id, {{"Origin", ""}}).get(), "");
  EXPECT_EQ(receive(*page), "{\"type\":\"back\",\"data\":\"\"}\n");
  EXPECT_EQ(ask(*firstGeneration, R"({"type":"version"})"), versionReply);
}

TEST_F(ActionApiTest, DownloadsHandThePagesAnswerToTheViewer) {
  auto [page, id] = open("/api/vyr/2/connect", vy3::registry());
  struct Case {
    std::string route, content;
  };
  const Case cases[] = {
      {"downloadText", "ok, printed \xE6\x97\xA5\r\n"},
      {"downloadText", ""},
      {"downloadText", std::string("\0\xFF", 2)},
      {"download", std::string("\x89PNG\0", 5)},
      {"download", ""},
  };
  int sent = 0;
  for (const auto& c : cases) {
    // "aHR0cDovL2gvcj9hPTE=" is the Base64 of "http://h/r?a=1".
    auto reply = call("/inapi/vyr/1/" + c.route + "?url=aHR0cDovL2gvcj9hPTE%3D&s=" + id);
    const std::string requestId = std::to_string(++sent);
    EXPECT_EQ(receive(*page), R"({"type":")" + c.route +
                                  R"(","url":"http://h/r?a=1","data":"","id":")" + requestId +
                                  "\"}\n");
    // Pages that echo the request's id and pages written before it alike.
    if (sent % 2) sendText(*page, R"({"type":")" + c.route + R"(","id":")" + requestId + "\"}");
    else sendText(*page, R"({"type":")" + c.route + "\"}");
    sendBinary(*page, c.content);
    std::string body = reply.get();
    if (c.route == "downloadText") {
      EXPECT_EQ(body, c.content);
    } else {
      ASSERT_EQ(body.rfind(tmp_ + "zz", 0), 0u) << body;
      std::ifstream file(body, std::ios::binary);
      EXPECT_TRUE(file.is_open()) << body;
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.content);
    }
  }
}

// A session's second request goes to the page once the first has its answer, so that even an
// answer that names only its type reaches the request that asked.
TEST_F(ActionApiTest, ASessionsRequestsGoToThePageOneAtATime) {
  auto [page, id] = open("/api/vyr/2/connect", vy3::registry());
  auto first = call("/inapi/vyr/1/downloadText?url=YQ%3D%3D&s=" + id);
  EXPECT_EQ(receive(*page), R"({"type":"downloadText","url":"a","data":"","id":"1"})"
                            "\n");
  auto second = call("/inapi/vyr/1/downloadText?url=Yg%3D%3D&s=" + id);
  std::this_thread::sleep_for(200ms);  // the second request has arrived, and waits
  EXPECT_EQ(ask(*page, R"({"type":"version"})"), versionReply);
  sendText(*page, R"({"type":"downloadText"})");
  sendBinary(*page, "one");
  EXPECT_EQ(first.get(), "one");
  EXPECT_EQ(receive(*page), R"({"type":"downloadText","url":"b","data":"","id":"2"})"
                            "\n");
  sendText(*page, R"({"type":"downloadText"})");
  sendBinary(*page, "two");
  EXPECT_EQ(second.get(), "two");
}

TEST_F(ActionApiTest, AWaitEndsEmptyWhenThePageLeavesOrDoesNotAnswer) {
  // The page closes its connection while a download waits.
  auto [leaving, leavingId] = open("/api/vyr/2/connect", vy3::registry());
  auto waiting = call("/inapi/vyr/1/download?url=YQ%3D%3D&s=" + leavingId);
  receive(*leaving);
  leaving->close(websocket::close_code::normal);
  EXPECT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "");
  // A later request for that session is answered at once.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("/inapi/vyr/1/downloadText?url=YQ%3D%3D&s=" + leavingId).get(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // The page stays but never answers.
  setDownloadWait(300ms);
  auto [silent, silentId] = open("/api/vyr/2/connect", vy3::registry());
  auto unanswered = call("/inapi/vyr/1/downloadText?url=YQ%3D%3D&s=" + silentId);
  receive(*silent);
  EXPECT_EQ(unanswered.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(unanswered.get(), "");
  // Its late answer finds nobody waiting: dropped without a file, and the session reads on.
  sendText(*silent, R"({"type":"download"})");
  sendBinary(*silent, "late");
  sendText(*silent, R"({"type":"downloadText"})");
  sendBinary(*silent, "late");
  EXPECT_EQ(ask(*silent, R"({"type":"version"})"), versionReply);
  EXPECT_EQ(tempFiles(), std::vector<std::string>{});
  // The next download is served as usual.
  auto next = call("/inapi/vyr/1/downloadText?url=YQ%3D%3D&s=" + silentId);
  receive(*silent);
  sendText(*silent, R"({"type":"downloadText"})");
  sendBinary(*silent, "ok");
  EXPECT_EQ(next.get(), "ok");
}

TEST(DecodeBase64PrefixTest, DecodesUpToTheFirstBadCharacter) {
  struct Case {
    std::string text, bytes;
    bool error;
  };
  const Case cases[] = {
      {"", "", false},
      {"YQ==", "a", false},
      {"YWI=", "ab", false},
      {"YWJj", "abc", false},
      {"aHR0cDovL2gvP2E9MQ==", "http://h/?a=1", false},
      {"YWJj\r\nZGVm", "abcdef", false},  // line ends are skipped
      {"+/+/", "\xFB\xFF\xBF", false},    // the standard alphabet
      {"YWJj ZGVm", "abc", true},         // a blank ends it at the group before
      {"YWJjZG Vm", "abc", true},         // a cut group is dropped
      {"YWJjZA", "abc", true},            // so is one without its padding
      {"YWJjZA=", "abc", true},
      {"YQ==YQ==", "a", true},  // text after the padding
      {"Y===", "", true},
      {"-_8=", "", true},  // the URL alphabet is not Base64 here
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(decodeBase64Prefix(c.text, error), c.bytes) << c.text;
    EXPECT_EQ(!error.empty(), c.error) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace vy::vyp
