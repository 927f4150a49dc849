#include "SocketOwner.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vy::net {
namespace {

// An address and port as the tables write them: each 32-bit word of the address in the
// machine's byte order, then the port, in upper-case hexadecimal.
std::string tableForm(const boost::asio::ip::tcp::endpoint& endpoint) {
  std::string text;
  char word[16];
  auto appendBytes = [&](const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; i += 4) {
      const unsigned value = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                             static_cast<unsigned>(bytes[i + 3]) << 24;
      std::snprintf(word, sizeof word, "%08X", value);
      text += word;
    }
  };
  const auto address = endpoint.address();
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    appendBytes(bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    appendBytes(bytes.data(), bytes.size());
  }
  std::snprintf(word, sizeof word, ":%04X", endpoint.port());
  return text + word;
}

}  // namespace

std::optional<uid_t> socketOwner(const boost::asio::ip::tcp::endpoint& local,
                                 const boost::asio::ip::tcp::endpoint& remote) {
  if (local.address().is_v4() != remote.address().is_v4()) return std::nullopt;
  const std::string wantedLocal = tableForm(local), wantedRemote = tableForm(remote);
  std::ifstream table(local.address().is_v4() ? "/proc/net/tcp" : "/proc/net/tcp6");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    std::istringstream fields(line);
    std::string slot, own, peer, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> own >> peer >> state >> queues >> timer >> retransmits >> uid))
      continue;
    if (own != wantedLocal || peer != wantedRemote) continue;
    uid_t owner = 0;
    auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
    if (ec != std::errc() || end != uid.data() + uid.size()) return std::nullopt;
    return owner;
  }
  return std::nullopt;
}

}  // namespace vy::net
