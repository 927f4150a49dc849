// WebSocket sessions served in process, driven by a real WebSocket client: the registry, the
// hand-over of downloaded content and messages sent from other threads.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <future>
#include <thread>

#include "TempHome.h"
#include "app/app.h"
#include "app/vy/vy.h"
#include "app/vy3/vy3.h"
#include "net/HttpServer.h"

namespace vy::api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Client = websocket::stream<tcp::socket>;

// The server runs on runner_ while the test body plays the client on its own thread. The client's
// calls are all synchronous, so client_ is never run; it only has to outlive the sockets made from
// it.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the server's thread exists, since changing the environment while another thread
    // reads it is a data race. The download test looks for its file under this folder.
    setenv("TMPDIR", (home_.path() + "/").c_str(), 1);
    server_ = std::make_unique<net::HttpServer>(
        [routes = app::Router()](const std::shared_ptr<net::Exchange>& e) { routes->serve(e); });
    // Port 0 lets the system choose a free port, which open() reads back through port(). Listening
    // before the thread starts means a client can connect as soon as SetUp returns.
    ASSERT_FALSE(server_->listen(0));
    runner_ = std::thread([this] { server_->run(2); });
  }
  void TearDown() override {
    server_->stop();
    runner_.join();
    unsetenv("TMPDIR");
  }

  // Opens a session and returns it with its record, found as the one new ID of the registry.
  std::pair<std::unique_ptr<Client>, std::shared_ptr<Api>> open(const std::string& route,
                                                                SessionRegistry& registry) {
    // A registry may already hold IDs, as closed sessions stay in it for a while, so the new
    // session is told apart by what was filed before it connected.
    auto before = registry.ids();
    auto ws = std::make_unique<Client>(client_);
    ws->next_layer().connect({asio::ip::address_v4::loopback(), server_->port()});
    ws->read_message_max(0);
    ws->handshake("localhost", route);
    // The session is filed before its first frame is read; a version query waits for that.
    EXPECT_EQ(ask(*ws, R"({"type":"version"})"),
              "{\"type\":\"version\",\"version\":\"4.0202\",\"data\":\"\"}\n");
    for (const auto& id : registry.ids())
      if (std::find(before.begin(), before.end(), id) == before.end())
        return {std::move(ws), registry.find(id)};
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded here and the callers check the record for null.
    ADD_FAILURE() << "no session filed";
    return {std::move(ws), nullptr};
  }

  static void sendText(Client& ws, const std::string& text) {
    // The choice of text or binary stays set on the stream, so each helper sets it anew.
    ws.text(true);
    ws.write(asio::buffer(text));
  }
  static void sendBinary(Client& ws, const std::string& bytes) {
    ws.binary(true);
    ws.write(asio::buffer(bytes));
  }
  static std::string receive(Client& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  // Takes the next message as the answer, so nothing else may be on its way to the client.
  static std::string ask(Client& ws, const std::string& text) {
    sendText(ws, text);
    return receive(ws);
  }

  // Declared first and so destroyed last, after the server whose files go below it.
  test::TempHome home_;
  asio::io_context client_;
  std::unique_ptr<net::HttpServer> server_;
  std::thread runner_;
};

TEST_F(SessionTest, OnlySecondGenerationSessionsAreReachable) {
  auto [first, firstApi] = open("/api/vyr/connect", vy1::registry());
  auto [second, secondApi] = open("/api/vyr/2/connect", vy3::registry());
  ASSERT_TRUE(firstApi && secondApi);
  EXPECT_EQ(vy3::GetSessionApi(secondApi->SessionId), secondApi);
  EXPECT_EQ(vy3::GetSessionApi(firstApi->SessionId), nullptr);
  EXPECT_EQ(vy3::GetSessionApi(""), nullptr);
}

TEST_F(SessionTest, DownloadAnswersReachTheWaitingRequest) {
  auto [ws, api] = open("/api/vyr/2/connect", vy3::registry());
  ASSERT_TRUE(api);

  std::promise<std::optional<std::string>> text, path;
  Response request;
  request.Type = "downloadText", request.Url = "http://h/report?a=1&b=<2>";
  // The first function sends the request and the second receives the answer, which the client's
  // two messages below bring about: a text message that names the type, then a binary one with the
  // content.
  api->Downloads.take(
      "downloadText",
      [&request, session = api](HandOver::Ticket) { return session->send(request); },
      [&](std::optional<std::string> v) { text.set_value(v); });
  EXPECT_EQ(receive(*ws),
            R"({"type":"downloadText","url":"http://h/report?a=1\u0026b=\u003c2\u003e","data":""})"
            "\n");
  sendText(*ws, R"({"type":"downloadText"})");
  // Larger than a WebSocket library's usual frame limit: content and documents arrive whole.
  std::string big(20u << 20, 'x');
  sendBinary(*ws, "ok " + big);
  EXPECT_EQ(text.get_future().get(), "ok " + big);

  api->Downloads.take(
      "download", [](HandOver::Ticket) { return true; },
      [&](std::optional<std::string> v) { path.set_value(v); });
  sendText(*ws, R"({"type":"download","id":"2"})");  // the second request's ticket
  // The length is given because the last byte is a NUL, at which a plain literal would end: four
  // bytes instead of five.
  sendBinary(*ws, std::string("\x89PNG\0", 5));
  auto got = path.get_future().get();
  ASSERT_TRUE(got && !got->empty());
  std::ifstream file(*got, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), std::string("\x89PNG\0", 5));
  EXPECT_EQ(got->rfind(home_.path() + "/zz", 0), 0u) << *got;
  EXPECT_EQ(api->order.Type, "");  // the answer's type is cleared once it is handed over
}

TEST_F(SessionTest, MessagesFromOtherThreadsArriveWholeAndTheEndIsNoticed) {
  auto [ws, api] = open("/api/vyr/2/connect", vy3::registry());
  ASSERT_TRUE(api);
  constexpr int senders = 4, each = 50;
  std::vector<std::thread> threads;
  // t is copied, as the loop changes it while the threads already run.
  for (int t = 0; t < senders; ++t)
    threads.emplace_back([&, t, session = api] {
      for (int i = 0; i < each; ++i) {
        Response r;
        r.Type = "location", r.Url = std::to_string(t) + "/" + std::to_string(i),
        r.Frame = std::string(3000, 'f');
        session->send(r);
      }
    });
  std::vector<int> next(senders, 0);
  for (int n = 0; n < senders * each; ++n) {
    std::string message = receive(*ws);
    ASSERT_TRUE(message.ends_with(std::string(3000, 'f') + "\"}\n")) << message.substr(0, 60);
    // Seven is the length of the searched text, so start is at the first digit. For 2/17, stoi
    // stops at the slash and gives t = 2, and the number after the slash gives i = 17.
    size_t start = message.find("\"url\":\"") + 7;
    int t = std::stoi(message.substr(start));
    int i = std::stoi(message.substr(message.find('/', start) + 1));
    EXPECT_EQ(i, next[t]++);  // one sender's messages keep their order
  }
  for (auto& t : threads) t.join();

  std::promise<std::optional<std::string>> waiting;
  api->Downloads.take(
      "download", [](HandOver::Ticket) { return true; },
      [&](std::optional<std::string> v) { waiting.set_value(v); });
  ws->close(websocket::close_code::normal);
  // Closing has to end a waiting hand-over with no value. Waiting for that also puts the checks
  // below after the moment the service has noticed the end.
  EXPECT_EQ(waiting.get_future().get(), std::nullopt);
  Response back;
  back.Type = "back";
  EXPECT_FALSE(api->send(back));
  // The entry stays as the ID alone.
  auto closed = vy3::GetSessionApi(api->SessionId);
  ASSERT_TRUE(closed);
  EXPECT_NE(closed, api);
  EXPECT_EQ(closed->SessionId, api->SessionId);
  EXPECT_EQ(closed->Req, nullptr);
  EXPECT_FALSE(closed->send(back));
}

// Of closed sessions only the most recent IDs stay; an older one is no longer known at all.
TEST(SessionRegistryTest, OnlyTheMostRecentClosedSessionsAreKept) {
  SessionRegistry registry(3);
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    ids.push_back("session-" + std::to_string(i));
    registry.add(std::make_shared<Api>(ids.back(), Order{}, nullptr));
  }
  // Four closings against a limit of three: session-0, the oldest, is dropped, 1 to 3 stay and
  // session-4 remains open, which makes the size of 4 checked at the end.
  for (int i = 0; i < 4; ++i) registry.close(ids[i]);
  registry.close(ids[1]);  // twice, and an ID never filed: nothing changes
  registry.close("unknown");
  EXPECT_EQ(registry.find(ids[0]), nullptr);
  for (int i = 1; i < 4; ++i) {
    auto closed = registry.find(ids[i]);
    ASSERT_TRUE(closed) << i;
    EXPECT_FALSE(closed->isOpen());
  }
  EXPECT_EQ(registry.find(ids[4])->SessionId, ids[4]);
  EXPECT_EQ(registry.size(), 4u);
}

}  // namespace
}  // namespace vy::api
