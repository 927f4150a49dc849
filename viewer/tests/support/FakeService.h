#pragma once
// A small stand-in for the local print service's in-process routes on a free loopback port: it
// records every call (route, decoded URL, session, frame) and answers text downloads through a
// function of the URL ("ok" unless told otherwise) and every other route with an empty body.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "uBase64Util.h"

namespace vy::test {

class FakeService {
 public:
  struct Call {
    std::string route;  // "downloadText", "action", ...
    std::string url;    // the decoded "url" value
    std::string session;
    std::string target;
  };

  FakeService() {
    server_.handleWith([this](const std::string& target) { return handle(target); });
  }

  int port() const { return server_.port(); }
  std::string inapiBase() const {
    return "http://localhost:" + std::to_string(port()) + "/inapi/vyr/1";
  }

  // The reply to a text download of this URL.
  void answerText(std::function<std::string(const std::string& url)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls of one route.
  std::vector<Call> calls(const std::string& route) const {
    std::vector<Call> out;
    for (const Call& c : calls())
      if (c.route == route) out.push_back(c);
    return out;
  }

 private:
  static std::string queryValue(const std::string& query, const std::string& key) {
    size_t at = 0;
    while (at < query.size()) {
      size_t end = query.find('&', at);
      if (end == std::string::npos) end = query.size();
      std::string item = query.substr(at, end - at);
      if (item.rfind(key + "=", 0) == 0) return percentDecoded(item.substr(key.size() + 1));
      at = end + 1;
    }
    return {};
  }
  static std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  std::string handle(const std::string& target) {
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    Call call;
    call.route = path.substr(path.rfind('/') + 1);
    std::vector<uint8_t> bytes = CBase64Util::Base64ToMemStream(queryValue(query, "url"));
    call.url.assign(bytes.begin(), bytes.end());
    call.session = queryValue(query, "s");
    call.target = queryValue(query, "target");
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    return call.route == "downloadText" ? (answer_ ? answer_(call.url) : "ok") : std::string();
  }

  mutable std::mutex mutex_;
  std::function<std::string(const std::string&)> answer_;
  std::vector<Call> calls_;
  LoopbackHttpServer server_;  // last: stopped first, before the state its handler uses
};

}  // namespace vy::test
