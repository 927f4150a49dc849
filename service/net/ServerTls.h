#pragma once
// The TLS settings of the HTTPS server: one certificate with its private key, TLS 1.2 and
// later, and "http/1.1" as the only protocol offered in the protocol negotiation (ALPN), so
// that clients never agree on HTTP/2. A client that offers no "http/1.1" agrees on none.

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace vy::net {

// The settings made from PEM texts; none, with the reason in `error`, when the texts do not
// form a pair (missing, damaged, or a key that does not fit the certificate).
std::shared_ptr<boost::asio::ssl::context> makeServerTls(std::string_view certificatePem,
                                                         std::string_view keyPem,
                                                         std::string& error);

}  // namespace vy::net
