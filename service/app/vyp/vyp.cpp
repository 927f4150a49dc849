#include "vyp.h"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <optional>
#include <unistd.h>

#include "app/aaa/aaa.h"
#include "app/api/SessionFiles.h"
#include "app/common/Logger.h"
#include "app/vy3/vy3.h"
#include "app/z/z.h"

namespace vy::vyp {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

std::atomic<std::chrono::milliseconds::rep> downloadWaitMs{60'000};

// Site codes of one handler: its gate, its trace line, its lookup, a closed session and a
// download that was not answered in time.
struct Sites {
  int gate, trace, lookup, closed, timeout;
};
constexpr Sites backSites{10610101, 10610102, 10610103, 10610104, 0};
constexpr Sites closeSites{10610201, 10610202, 10610203, 10610204, 0};
constexpr Sites locationSites{10610301, 10610302, 10610303, 10610304, 0};
constexpr Sites downloadSites{10610401, 10610402, 10610403, 10610404, 10610405};
constexpr Sites downloadTextSites{10610501, 10610502, 10610503, 10610504, 10610505};

// Entry and exit lines of a handler or an action, written in debug mode only.
class Trace {
 public:
  Trace(std::string_view name, const net::Exchange& exchange) : name_(name), on_(aaa::isDebug()) {
    if (on_)
      common::logger().debug("[> ", name_, "]", z::Excerpt(exchange.query()), " ,",
                             z::Excerpt(parseSessionId(exchange)));
  }
  ~Trace() {
    if (on_) common::logger().debug("[< ", name_, "]");
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  std::string_view name_;
  bool on_;
};

bool hasField(const net::Request& request, std::string_view name) {
  return request.find(name) != request.end();
}

// Only the viewer may call. Browsers mark every request a page makes, image loads and no-cors
// fetches included, with "Origin" or the "Sec-Fetch-" fields; the viewer's client sends none.
// The viewers run as the service's own user: a call that the system does not show to come from
// a program of that user is refused, whether another user's or one whose user cannot be known
// (a connection reset before it was accepted).
bool admitted(const net::Exchange& exchange, const Sites& sites) {
  if (const auto user = exchange.clientUser(); !user || *user != ::geteuid()) {
    common::logger().warn(sites.gate, "a call from another user (",
                          user ? std::to_string(*user) : std::string("unknown"), ")");
    return false;
  }
  const auto& request = exchange.request();
  bool fromBrowser = hasField(request, "Sec-Fetch-Site") || hasField(request, "Sec-Fetch-Mode") ||
                     hasField(request, "Sec-Fetch-Dest");
  auto origins = request.equal_range(http::field::origin);
  for (auto it = origins.first; it != origins.second; ++it)
    fromBrowser = fromBrowser || !it->value().empty();
  if (parseSessionId(exchange).empty() || fromBrowser) {
    common::logger().warn(sites.gate);
    return false;
  }
  common::logger().debug(sites.trace);
  return true;
}

// The session the request names, when it is one of the second generation. The call also tells
// that the files earlier calls handed to the calling viewer have been read (SessionFiles.h).
std::shared_ptr<vy3::Api> lookUp(const net::Exchange& exchange, const Sites& sites) {
  std::string sessionId = parseSessionId(exchange);
  api::sessionFiles().callArrived(sessionId, parseViewer(exchange));
  auto api = vy3::GetSessionApi(sessionId);
  if (!api) common::logger().warn("error no session", sites.lookup);
  return api;
}

// The address in "url"; the bytes before a character that is not Base64 are used.
std::string urlOf(const net::Exchange& exchange, std::string& error) {
  return decodeBase64Prefix(net::formValue(exchange.query(), "url"), error);
}

// Sends one action to the page; the request is answered with an empty body either way.
void act(const std::shared_ptr<net::Exchange>& exchange, const Sites& sites,
         const api::Response& message) {
  if (auto api = lookUp(*exchange, sites)) {
    if (!api->send(message)) common::logger().warn(sites.closed, "the page has left");
  }
  exchange->reply(net::Status::ok, "");
}

// Asks the page for the address and answers the request with what the session's reader hands
// over. The session's requests go to the page one at a time (HandOver.h); the wait counts from
// when the viewer asked, its turn in line included, so that no request waits longer than the
// set wait whatever the page and the session's other viewers do. The wait ends with an empty
// body when it runs out, when the session's connection closes, or at once when the viewer has
// gone (its request then leaves the line and the next goes to the page).
void awaitAnswer(const std::shared_ptr<net::Exchange>& exchange, const Sites& sites,
                 const api::Response& message) {
  auto api = lookUp(*exchange, sites);
  if (!api) return exchange->reply(net::Status::ok, "");
  if (!api->isOpen()) {
    common::logger().warn(sites.closed, "the page has left");
    return exchange->reply(net::Status::ok, "");
  }
  // Armed on the exchange's strand, where this handler runs: neither it nor the watch below
  // can act before the ticket is known.
  auto timer = std::make_shared<asio::steady_timer>(exchange->executor(), downloadWait());
  auto ask = [api, sites, message](api::HandOver::Ticket ticket) {
    api::Response request = message;
    request.Id = std::to_string(ticket);  // the page's answer names its request by it
    if (api->send(request)) return true;
    common::logger().warn(sites.closed, "the page has left");
    return false;
  };
  const api::HandOver::Ticket ticket = api->Downloads.take(
      message.Type, std::move(ask),
      [exchange, timer](std::optional<std::string> content) {
        asio::post(timer->get_executor(), [timer] { timer->cancel(); });
        exchange->reply(net::Status::ok, content.value_or(""));
      },
      parseViewer(*exchange));
  timer->async_wait([api, ticket, sites](boost::system::error_code ec) {
    if (ec) return;
    common::logger().warn(sites.timeout, "no answer from the page");
    api->Downloads.cancel(ticket);
  });
  exchange->whenClientGone([api, ticket, sites] {
    common::logger().info(sites.timeout, "the viewer stopped waiting");
    api->Downloads.cancel(ticket);
  });
}

}  // namespace

void setDownloadWait(std::chrono::milliseconds wait) { downloadWaitMs = wait.count(); }

std::chrono::milliseconds downloadWait() {
  return std::chrono::milliseconds(downloadWaitMs.load());
}

std::string decodeBase64Prefix(std::string_view text, std::string& error) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto failAt = [&error](size_t position) {
    error = "illegal base64 data at input byte " + std::to_string(position);
  };
  auto skipLineEnds = [&text](size_t& i) {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  };
  error.clear();
  std::string out;
  size_t i = 0;
  for (;;) {
    unsigned group = 0;
    int digits = 0;
    bool last = false;
    while (digits < 4) {
      if (i == text.size()) {
        if (digits != 0) failAt(i - digits);  // a group cut short is dropped
        return out;
      }
      char c = text[i++];
      if (int v = value(c); v >= 0) {
        group = group << 6 | static_cast<unsigned>(v);
        ++digits;
        continue;
      }
      if (c == '\r' || c == '\n') continue;
      if (c != '=' || digits < 2) {
        failAt(i - 1);
        return out;
      }
      // Padding ends the text: "==" after two digits, "=" after three.
      if (digits == 2) {
        skipLineEnds(i);
        if (i == text.size() || text[i] != '=') {
          failAt(i);
          return out;
        }
        ++i;
      }
      skipLineEnds(i);
      if (i < text.size()) failAt(i);
      last = true;
      break;
    }
    int bytes = digits - 1;
    group <<= 6 * (4 - digits);
    for (int b = 0; b < bytes; ++b) out += static_cast<char>(group >> (16 - 8 * b) & 0xFF);
    if (last) return out;
  }
}

std::string parseSessionId(const net::Exchange& exchange) {
  std::string key = net::formValue(exchange.query(), "s");
  return key.substr(0, key.find('-'));
}

std::string parseViewer(const net::Exchange& exchange) {
  const std::string key = net::formValue(exchange.query(), "s");
  const size_t dash = key.find('-');
  return dash == std::string::npos ? std::string() : key.substr(dash + 1);
}

void HandleBack(const std::shared_ptr<net::Exchange>& exchange) {
  Trace trace("HandleBack", *exchange);
  if (!admitted(*exchange, backSites)) return exchange->reply(net::Status::ok, "");
  Trace action("ActionBack", *exchange);
  api::Response message;
  message.Type = "back";
  act(exchange, backSites, message);
}

void HandleClose(const std::shared_ptr<net::Exchange>& exchange) {
  Trace trace("HandleClose", *exchange);
  if (!admitted(*exchange, closeSites)) return exchange->reply(net::Status::ok, "");
  Trace action("actionClose", *exchange);
  api::Response message;
  message.Type = "close";
  act(exchange, closeSites, message);
}

void HandleLocation(const std::shared_ptr<net::Exchange>& exchange) {
  Trace trace("HandleLocation", *exchange);
  if (!admitted(*exchange, locationSites)) return exchange->reply(net::Status::ok, "");
  Trace action("actionLocation", *exchange);
  std::string error;
  api::Response message;
  message.Type = "location";
  message.Url = urlOf(*exchange, error);
  message.Frame = net::formValue(exchange->query(), "target");
  common::logger().debug("[DownloadApi.url 3141]url : ", z::Excerpt(message.Url));
  act(exchange, locationSites, message);
}

void HandleDownload(const std::shared_ptr<net::Exchange>& exchange) {
  Trace trace("HandleDownload", *exchange);
  if (!admitted(*exchange, downloadSites)) return exchange->reply(net::Status::ok, "");
  Trace action("ActionBlockDownloadToFile", *exchange);
  std::string error;
  api::Response message;
  message.Type = "download";
  message.Url = urlOf(*exchange, error);
  common::logger().debug("[DownloadApi.url]url : ", z::Excerpt(message.Url));
  awaitAnswer(exchange, downloadSites, message);
}

void HandleDownloadText(const std::shared_ptr<net::Exchange>& exchange) {
  Trace trace("HandleDownloadText", *exchange);
  if (!admitted(*exchange, downloadTextSites)) return exchange->reply(net::Status::ok, "");
  Trace action("ActionBlockDownloadToText", *exchange);
  std::string error;
  api::Response message;
  message.Type = "downloadText";
  message.Url = urlOf(*exchange, error);
  if (!error.empty()) common::logger().warn("[DownloadTextApi.url]url error", error);
  common::logger().debug("[DownloadTextApi.url]url : ", z::Excerpt(message.Url));
  awaitAnswer(exchange, downloadTextSites, message);
}

}  // namespace vy::vyp
