#include "HttpServer.h"

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <cerrno>
#include <limits>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "app/common/Logger.h"
#include "net/RouteTable.h"
#include "net/SocketOwner.h"

namespace vy::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A header must stay below what one field of the parser can hold (a value of 65,533 bytes): a
// longer field throws from inside the parser instead of failing the read with header_limit.
constexpr std::uint32_t headerLimit = 60 << 10;
static_assert(headerLimit < std::numeric_limits<std::uint16_t>::max() - 2);
constexpr size_t drainLimit = 4u << 20;
// No route reads a request body: a small one is read and dropped, a larger one gets 400, so
// that a full set of connections cannot hold more than a few megabytes of bodies.
constexpr std::uint64_t bodyLimit = 64u << 10;
// What a connection's read buffer may hold: a whole header, or the line of a chunk's size and
// extensions, or a trailer; the body passes through it into the request.
constexpr size_t readBufferLimit = headerLimit + (8 << 10);

// A request body's transfer codings. Only a body whose last coding is "chunked", applied once,
// has a length that the server can know (RFC 9112, 6.1): the parser reads any other as a body
// framed by Content-Length or as no body at all, and the rest would be served as a request of
// its own.
enum class Coding { readable, unframed, unknown };

Coding transferCoding(const Request& request) {
  auto fields = request.equal_range(http::field::transfer_encoding);
  if (fields.first == fields.second) return Coding::readable;
  if (request.version() < 11) return Coding::unframed;  // HTTP/1.0 has no transfer codings
  std::vector<std::string_view> codings;
  for (auto field = fields.first; field != fields.second; ++field)
    for (std::string_view coding : http::token_list(field->value())) codings.push_back(coding);
  if (codings.empty() || !beast::iequals(codings.back(), "chunked")) return Coding::unframed;
  codings.pop_back();
  for (std::string_view coding : codings)
    if (beast::iequals(coding, "chunked")) return Coding::unframed;
  return codings.empty() ? Coding::readable : Coding::unknown;
}

// What an exchange needs of its connection, whatever the stream beneath.
class Session {
 public:
  virtual ~Session() = default;
  virtual void deliver(std::shared_ptr<Response> response) = 0;
  virtual asio::any_io_executor executor() = 0;
  virtual void handOver(Exchange::Take take, Request request) = 0;
  // Calls `gone` when the client ends while request number `exchange` waits for its answer.
  virtual void watchClient(std::function<void()> gone, std::uint64_t exchange) = 0;
};

class ExchangeImpl final : public Exchange {
 public:
  ExchangeImpl(std::shared_ptr<Session> session, std::uint64_t number, Request request,
               std::string path, std::string query, std::optional<uid_t> clientUser)
      : session_(std::move(session)),
        number_(number),
        clientUser_(clientUser),
        request_(std::move(request)),
        path_(std::move(path)),
        query_(std::move(query)) {}
  ~ExchangeImpl() override;

  const Request& request() const override { return request_; }
  const std::string& path() const override { return path_; }
  const std::string& query() const override { return query_; }
  asio::any_io_executor executor() const override;
  void reply(Response response) override;
  using Exchange::reply;
  void takeOver(Take take) override;
  void whenClientGone(std::function<void()> gone) override;
  std::optional<uid_t> clientUser() const override { return clientUser_; }
  bool answered() const { return answered_; }

 private:
  std::shared_ptr<Session> session_;
  std::uint64_t number_;  // of the requests on its connection
  std::optional<uid_t> clientUser_;
  Request request_;
  std::string path_, query_;
  std::atomic<bool> answered_{false};
};

template <class Stream>
class HttpSession final : public Session, public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  HttpSession(Stream stream, std::shared_ptr<const Handler> handler, ConnectionSlot slot,
              std::chrono::seconds firstRequestWait, std::optional<uid_t> clientUser)
      : clientUser_(clientUser),
        stream_(std::move(stream)),
        handler_(std::move(handler)),
        slot_(std::move(slot)),
        firstRequestWait_(firstRequestWait) {}

  using std::enable_shared_from_this<HttpSession<Stream>>::shared_from_this;

  void start() {
    // The handshake and the first request come within the time limit; a connection that has
    // shown it serves a client keeps none.
    beast::get_lowest_layer(stream_).expires_after(firstRequestWait_);
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->guarded(
          [&] {
            if constexpr (std::is_same_v<Stream, TlsStream>) self->handshake();
            else self->readHeader();
          },
          false);
    });
  }

  // From any thread.
  void deliver(std::shared_ptr<Response> response) override {
    asio::post(stream_.get_executor(),
               [self = shared_from_this(), response] { self->write(response); });
  }

  asio::any_io_executor executor() override { return stream_.get_executor(); }

  // From any thread. Watches the socket while the request waits for its answer: readable with
  // nothing to read is the client's end.
  void watchClient(std::function<void()> gone, std::uint64_t exchange) override {
    if constexpr (std::is_same_v<Stream, PlainStream>) {
      asio::post(stream_.get_executor(),
                 [self = shared_from_this(), gone = std::move(gone), exchange]() mutable {
                   if (exchange != self->exchanges_ || self->replied_ || self->watching_) return;
                   self->watching_ = true;
                   self->watchSocket(std::move(gone), exchange);
                 });
    }
  }

  void handOver(Exchange::Take take, Request request) override {
    asio::post(stream_.get_executor(), [self = shared_from_this(), take = std::move(take),
                                        request = std::move(request)]() mutable {
      try {
        // Bytes that arrived with the request (a first frame) belong to the new protocol.
        std::string readAhead = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.clear();
        take(AnyStream(std::move(self->stream_)), std::move(request), std::move(readAhead),
             self->slot_);
      } catch (const std::exception& e) {
        common::logger().error(10210101, "take-over failed: ", e.what());
      }
    });
  }

 private:
  // No exception may leave a completion handler: it would end an I/O thread and every
  // connection with it. A request being read is answered with 400, anything else closed.
  template <class F>
  void guarded(F&& step, bool reading) {
    try {
      step();
    } catch (const std::exception& e) {
      common::logger().error(10210105, "connection failed: ", e.what());
      if (reading && !answering_) return badRequest();
      close();
    }
  }

  void watchSocket(std::function<void()> gone, std::uint64_t exchange) {
    stream_.socket().async_wait(
        tcp::socket::wait_read, [self = shared_from_this(), gone = std::move(gone),
                                 exchange](beast::error_code ec) mutable {
          self->guarded(
              [&] {
                if (!self->watching_ || exchange != self->exchanges_) return;
                char byte;
                const ssize_t n = ec ? -1
                                     : ::recv(self->stream_.socket().native_handle(), &byte, 1,
                                              MSG_PEEK | MSG_DONTWAIT);
                if (n < 0 && !ec && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                  return self->watchSocket(std::move(gone), exchange);
                self->watching_ = false;
                if (n <= 0) gone();  // more bytes: a request sent ahead, the client is there
              },
              false);
        });
  }

  // A client that fails its handshake is dropped without a word.
  void handshake() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = shared_from_this()](beast::error_code ec) {
                                self->guarded(
                                    [&] {
                                      if (ec) {
                                        self->noteTimeOut(ec);
                                        return self->closeSocket();
                                      }
                                      self->readHeader();
                                    },
                                    false);
                              });
    }
  }

  void readHeader() {
    answering_ = false;
    parser_.emplace();
    parser_->header_limit(headerLimit);
    parser_->body_limit(bodyLimit);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->guarded([&] { self->onHeader(ec); }, true);
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    switch (transferCoding(parser_->get())) {
      case Coding::readable: break;
      case Coding::unframed: return badRequest();
      case Coding::unknown: return refuse(http::status::not_implemented, "501 Not Implemented");
    }
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                   parser_->get().version());
      http::async_write(stream_, *go,
                        [self = shared_from_this(), go](beast::error_code writeError, size_t) {
                          self->guarded(
                              [&] {
                                if (writeError) return self->close();
                                self->readBody();
                              },
                              true);
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->guarded([&] { self->onRequest(ec); }, true);
                     });
  }

  void onRequest(beast::error_code ec) {
    if (ec) return fail(ec);
    beast::get_lowest_layer(stream_).expires_never();
    Request request = parser_->release();
    std::string_view target = request.target();
    // An absolute-form target names the same resource as its path.
    for (std::string_view scheme : {"http://", "https://"}) {
      if (target.substr(0, scheme.size()) == scheme) {
        size_t slash = target.find('/', scheme.size());
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      }
    }
    size_t mark = target.find('?');
    std::string path, query;
    if (mark != std::string_view::npos) query = target.substr(mark + 1);
    if (target.empty() || target[0] != '/' || !percentDecode(target.substr(0, mark), path))
      return badRequest();

    answering_ = true;
    replied_ = false;
    ++exchanges_;
    auto exchange =
        std::make_shared<ExchangeImpl>(shared_from_this(), exchanges_, std::move(request),
                                       std::move(path), std::move(query), clientUser_);
    try {
      (*handler_)(exchange);
    } catch (const std::exception& e) {
      common::logger().error(10210102, "handler failed: ", e.what());
      if (!exchange->answered()) exchange->reply(Status::internal_server_error, "");
    }
  }

  void write(const std::shared_ptr<Response>& response) {
    replied_ = true;
    if (watching_) {
      watching_ = false;
      beast::error_code ignored;
      beast::get_lowest_layer(stream_).socket().cancel(ignored);
    }
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code ec, size_t) {
                        self->guarded(
                            [&] {
                              if (!ec && self->refused_) return self->drain();
                              if (ec || !response->keep_alive()) return self->close();
                              self->readHeader();
                            },
                            false);
                      });
  }

  void noteTimeOut(beast::error_code ec) {
    if (ec == beast::error::timeout)
      common::logger().info(10210108, "connection closed: no whole first request within ",
                            firstRequestWait_.count(), " s");
  }

  void fail(beast::error_code ec) {
    noteTimeOut(ec);
    // A request the parser refused gets an answer; a connection that ended or broke does not.
    if (ec == http::error::header_limit)
      return refuse(http::status::request_header_fields_too_large,
                    "431 Request Header Fields Too Large");
    if (ec.category() == beast::error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return badRequest();
    close();
  }

  void badRequest() { refuse(http::status::bad_request, "400 Bad Request"); }

  // Answers and closes: the rest of what the client sent cannot be read as requests.
  void refuse(http::status status, std::string_view text) {
    answering_ = refused_ = true;
    auto response = std::make_shared<Response>(status, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->keep_alive(false);
    response->body() = text;
    response->prepare_payload();
    write(response);
  }

  // Reads and drops what the client is still sending after a refusal, until it closes (up to a
  // limit): closing with unread bytes would reset the connection, and the client could lose
  // the refusal before reading it.
  void drain() {
    beast::error_code ignored;
    if constexpr (std::is_same_v<Stream, PlainStream>)
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 << 10),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->drained_ += n;
                              if (!ec && self->drained_ < drainLimit) self->drain();
                            });
  }

  // A TLS connection says its close_notify first, so that the client sees a clean end; a
  // client that never answers it does not keep the connection.
  void close() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
      stream_.async_shutdown(
          [self = shared_from_this()](beast::error_code) { self->closeSocket(); });
    } else {
      closeSocket();
    }
  }

  void closeSocket() {
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  std::optional<uid_t> clientUser_;  // the owner of the client's end, looked up at accept
  Stream stream_;
  beast::flat_buffer buffer_{readBufferLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<const Handler> handler_;
  ConnectionSlot slot_;
  std::chrono::seconds firstRequestWait_;
  bool answering_ = false;       // the current request has its answer on the way
  bool refused_ = false;         // the connection ends after its refusal
  bool replied_ = false;         // the current request's answer is written
  bool watching_ = false;        // the socket is watched for the client's end
  std::uint64_t exchanges_ = 0;  // requests handed to the handler so far
  size_t drained_ = 0;
};

ExchangeImpl::~ExchangeImpl() {
  if (!answered_) reply(Response{http::status::ok, 11});
}

void ExchangeImpl::reply(Response response) {
  if (answered_.exchange(true)) return;
  response.version(request_.version());
  response.keep_alive(request_.keep_alive());
  response.prepare_payload();
  if (request_.method() == http::verb::head) {
    // The length of the body that a GET would have had, without the body.
    size_t length = response.body().size();
    response.body().clear();
    response.content_length(length);
  }
  session_->deliver(std::make_shared<Response>(std::move(response)));
}

asio::any_io_executor ExchangeImpl::executor() const { return session_->executor(); }

void ExchangeImpl::whenClientGone(std::function<void()> gone) {
  if (!answered_) session_->watchClient(std::move(gone), number_);
}

void ExchangeImpl::takeOver(Take take) {
  if (answered_.exchange(true)) return;
  session_->handOver(std::move(take), std::move(request_));
}

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& context, std::shared_ptr<const Handler> handler,
           std::shared_ptr<asio::ssl::context> tls, std::shared_ptr<const ServerLimits> limits)
      : context_(context),
        acceptor_(context),
        retry_(context),
        handler_(std::move(handler)),
        tls_(std::move(tls)),
        limits_(std::move(limits)) {}

  std::error_code open(const tcp::endpoint& endpoint) {
    int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {errno, std::generic_category()};
    beast::error_code ec;
    acceptor_.assign(endpoint.protocol(), fd, ec);
    if (ec) {
      ::close(fd);
      return ec;
    }
    if (endpoint.address().is_v6()) acceptor_.set_option(asio::ip::v6_only(true), ec);
    acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor_.native_non_blocking(true, ec);
    if (ec) acceptor_.close();
    return ec;
  }

  unsigned short port() const {
    beast::error_code ec;
    return acceptor_.local_endpoint(ec).port();
  }

  void start() { waitForClient(); }

  void stop() {
    asio::post(context_, [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
      self->retry_.cancel();
    });
  }

 private:
  void waitForClient() {
    acceptor_.async_wait(tcp::acceptor::wait_read,
                         [self = shared_from_this()](beast::error_code ec) { self->accept(ec); });
  }

  void accept(beast::error_code ec) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    while (!ec) {
      // accept4 rather than the library's accept: the new socket is close-on-exec from birth.
      int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // Out of descriptors or memory: try again a little later rather than spin.
        common::logger().warn(10210103,
                              "accept failed: ", std::error_code(errno, std::generic_category()));
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([self = shared_from_this()](beast::error_code waitError) {
          if (!waitError) self->waitForClient();
        });
        return;
      }
      ConnectionSlot slot;
      if (const auto& limit = limits_->connections) {
        slot = limit->enter();
        if (!slot) {
          ::close(fd);
          if (limit->firstRefusal())
            common::logger().warn(10210107, "connections closed at once: ", limit->max(),
                                  " are open (ConnectionLimit)");
          continue;
        }
      }
      tcp::socket socket(asio::make_strand(context_));
      beast::error_code assignError;
      socket.assign(acceptor_.local_endpoint(assignError).protocol(), fd, assignError);
      if (assignError) {
        ::close(fd);
        continue;
      }
      // The client's user is looked up now, while the connection is certainly there: a client
      // that ends it before its request is handled leaves nothing in the system's tables.
      beast::error_code endError;
      const tcp::endpoint own = socket.local_endpoint(endError);
      const tcp::endpoint client = endError ? tcp::endpoint() : socket.remote_endpoint(endError);
      const std::optional<uid_t> clientUser = endError ? std::nullopt : socketOwner(client, own);
      auto wait = limits_->firstRequestWait;
      if (tls_)
        std::make_shared<HttpSession<TlsStream>>(TlsStream(std::move(socket), *tls_), handler_,
                                                 std::move(slot), wait, clientUser)
            ->start();
      else
        std::make_shared<HttpSession<PlainStream>>(PlainStream(std::move(socket)), handler_,
                                                   std::move(slot), wait, clientUser)
            ->start();
    }
    waitForClient();
  }

  asio::io_context& context_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  std::shared_ptr<const Handler> handler_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::shared_ptr<const ServerLimits> limits_;
};

}  // namespace

struct HttpServer::Impl {
  asio::io_context context;
  std::unique_ptr<asio::signal_set> signals;  // of onSignals()
  std::shared_ptr<const Handler> handler;
  std::shared_ptr<asio::ssl::context> tls;
  // Set before the server runs, read by its listeners from then on.
  std::shared_ptr<ServerLimits> limits = std::make_shared<ServerLimits>();
  std::vector<std::shared_ptr<Listener>> listeners;
  HttpServer::ThreadStarter startThread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
  std::vector<std::thread> helpers;
  std::string refusedAddress, ipv4OnlyReason;  // of the last listenOn

  // The last line of defence: an exception from inside a library operation ends only the
  // connection whose handler it unwound, never the thread that serves the others.
  void serve() {
    for (;;) {
      try {
        context.run();
        return;
      } catch (const std::exception& e) {
        common::logger().error(10210106, "connection failed: ", e.what());
      }
    }
  }

  void joinHelpers() {
    for (auto& helper : helpers)
      if (helper.joinable() && helper.get_id() != std::this_thread::get_id()) helper.join();
    helpers.clear();
  }

  // Both listeners on one port; a port that the system picks for the first may be taken on the
  // second, which then picks again.
  std::error_code listenOn(unsigned short port) {
    std::error_code error;
    refusedAddress.clear();
    ipv4OnlyReason.clear();
    for (int attempt = 0; attempt < (port == 0 ? 16 : 1); ++attempt) {
      listeners.clear();
      auto v4 = std::make_shared<Listener>(context, handler, tls, limits);
      if ((error = v4->open({asio::ip::address_v4::loopback(), port}))) {
        refusedAddress = "127.0.0.1:" + std::to_string(port);
        return error;
      }
      listeners.push_back(v4);
      auto v6 = std::make_shared<Listener>(context, handler, tls, limits);
      error = v6->open({asio::ip::address_v6::loopback(), v4->port()});
      if (!error) {
        listeners.push_back(v6);
        return {};
      }
      refusedAddress = "[::1]:" + std::to_string(v4->port());
      if (error == std::errc::address_not_available ||
          error == std::errc::address_family_not_supported) {
        ipv4OnlyReason = refusedAddress + ": " + error.message();
        refusedAddress.clear();
        return {};
      }
      if (error != std::errc::address_in_use) break;
    }
    listeners.clear();
    return error;
  }
};

HttpServer::HttpServer(Handler handler, std::shared_ptr<asio::ssl::context> tls)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::make_shared<const Handler>(std::move(handler));
  impl_->tls = std::move(tls);
}

HttpServer::~HttpServer() {
  stop();
  impl_->joinHelpers();
}

std::error_code HttpServer::listen(unsigned short port) {
  if (auto error = impl_->listenOn(port)) return error;
  for (auto& listener : impl_->listeners) listener->start();
  return {};
}

const std::string& HttpServer::refusedAddress() const { return impl_->refusedAddress; }

const std::string& HttpServer::ipv4OnlyReason() const { return impl_->ipv4OnlyReason; }

void HttpServer::setLimits(ServerLimits limits) { *impl_->limits = std::move(limits); }

void HttpServer::setThreadStarter(ThreadStarter starter) {
  impl_->startThread = std::move(starter);
}

unsigned short HttpServer::port() const {
  return impl_->listeners.empty() ? 0 : impl_->listeners.front()->port();
}

std::error_code HttpServer::start(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) {
    try {
      impl_->helpers.push_back(impl_->startThread([impl = impl_.get()] { impl->serve(); }));
    } catch (const std::system_error& e) {
      stop();
      impl_->joinHelpers();
      return e.code();
    }
  }
  return {};
}

void HttpServer::run() {
  impl_->serve();
  impl_->joinHelpers();
}

void HttpServer::run(unsigned threads) {
  if (std::error_code error = start(threads))
    throw std::system_error(error, "cannot start a serving thread");
  run();
}

void HttpServer::stop() {
  for (auto& listener : impl_->listeners) listener->stop();
  impl_->context.stop();
}

void HttpServer::onSignals(std::initializer_list<int> signals, std::function<void(int)> handler) {
  impl_->signals = std::make_unique<asio::signal_set>(impl_->context);
  for (int signal : signals) impl_->signals->add(signal);
  impl_->signals->async_wait([handler = std::move(handler)](beast::error_code ec, int signal) {
    if (!ec) handler(signal);
  });
}

}  // namespace vy::net
