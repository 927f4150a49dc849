#pragma once
// A small stand-in for the local print service's in-process routes on a free loopback port: it
// records every call (route, decoded URL, session, frame) and answers text downloads through a
// function of the URL ("ok" unless told otherwise) and every other route with an empty body.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeService() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string inapiBase() const { return "http://localhost:" + std::to_string(port_) + "/inapi/vyr/1"; }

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

  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t first = request.find(' ');
    std::string target = request.substr(first + 1, request.find(' ', first + 1) - first - 1);
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    Call call;
    call.route = path.substr(path.rfind('/') + 1);
    std::vector<uint8_t> bytes = CBase64Util::Base64ToMemStream(queryValue(query, "url"));
    call.url.assign(bytes.begin(), bytes.end());
    call.session = queryValue(query, "s");
    call.target = queryValue(query, "target");
    std::string body;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      if (call.route == "downloadText") body = answer_ ? answer_(call.url) : "ok";
    }
    std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < response.size()) {
      ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::function<std::string(const std::string&)> answer_;
  std::vector<Call> calls_;
};

}  // namespace vy::test
