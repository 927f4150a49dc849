/*
 * Asks the kernel over a netlink socket which user owns one TCP socket. A single request names
 * both addresses and ports, and a single answer carries the user ID. Whatever goes wrong on the
 * way, from opening the socket to an answer of the wrong type or size, ends in an empty result, so
 * callers cannot tell the causes apart.
 */
#include "SocketOwner.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vy::net {
namespace {

// Asio's bytes are already in network order. An IPv4 address fills only the first of the four
// words; the others stay as the caller set them, so `out` must come in zeroed.
void putAddress(const boost::asio::ip::address& address, __be32 (&out)[4]) {
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(out, bytes.data(), bytes.size());
  }
}

// Closes the descriptor on every return path; not copyable, since a second owner would close it
// twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<uid_t> socketOwner(const boost::asio::ip::tcp::endpoint& local,
                                 const boost::asio::ip::tcp::endpoint& remote) {
  if (local.address().is_v4() != remote.address().is_v4()) return std::nullopt;
  Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (diag.get() < 0) return std::nullopt;
  const timeval limit{1, 0};  // the kernel answers at once; never wait long on it
  ::setsockopt(diag.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } question{};
  question.header.nlmsg_len = sizeof question;
  question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without the dump flag this asks for one exact socket, not a list, so one recv() is enough.
  question.header.nlmsg_flags = NLM_F_REQUEST;
  question.request.sdiag_family = local.address().is_v4() ? AF_INET : AF_INET6;
  question.request.sdiag_protocol = IPPROTO_TCP;
  question.request.idiag_states = ~0u;
  // "Source" is the looked-up socket's own side: to find the program at the other end of a
  // connection, pass that end's address as `local`.
  question.request.id.idiag_sport = htons(local.port());
  question.request.id.idiag_dport = htons(remote.port());
  putAddress(local.address(), question.request.id.idiag_src);
  putAddress(remote.address(), question.request.id.idiag_dst);
  question.request.id.idiag_cookie[0] = question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.get(), &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof question))
    return std::nullopt;

  alignas(nlmsghdr) char answer[8192];
  // A time-out gives -1; the size is cast to signed below because an unsigned comparison would
  // turn -1 into a huge length and let it pass.
  const ssize_t length = ::recv(diag.get(), answer, sizeof answer, 0);
  if (length < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg)))) return std::nullopt;
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
  if (!NLMSG_OK(header, static_cast<unsigned>(length)) ||
      header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;  // NLMSG_ERROR: no such socket
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  return static_cast<uid_t>(found->idiag_uid);
}

}  // namespace vy::net
