/*
 * Builds the TLS context of the server from a certificate and its key, both in memory. Each
 * loading step runs only if the one before succeeded, so the caller gets the first failure's
 * reason and no context. The protocol callback is installed last, on a context whose key is known
 * to fit, and runs later in each handshake.
 */
#include "ServerTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace vy::net {
namespace {

namespace ssl = boost::asio::ssl;

// The ALPN wire form: a length byte, then that many characters, here 8 for "http/1.1".
constexpr unsigned char offered[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

// Called by OpenSSL inside the handshake: nothing may be thrown through it.
int selectProtocol(SSL*, const unsigned char** out, unsigned char* outLength,
                   const unsigned char* in, unsigned inLength, void*) noexcept {
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, outLength, offered, sizeof offered, in, inLength) !=
      OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = selected;
  // `out` is not copied here, so it must point to memory that outlives this call: the static list
  // or the client's own.
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

std::shared_ptr<ssl::context> makeServerTls(std::string_view certificatePem,
                                            std::string_view keyPem, std::string& error) {
  error.clear();
  if (certificatePem.empty() || keyPem.empty()) {
    error = certificatePem.empty() ? "no certificate" : "no private key";
    return nullptr;
  }
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                           ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                       ec);
  if (!ec)
    context->use_certificate_chain(
        boost::asio::buffer(certificatePem.data(), certificatePem.size()), ec);
  if (!ec)
    context->use_private_key(boost::asio::buffer(keyPem.data(), keyPem.size()), ssl::context::pem,
                             ec);
  if (ec) {
    error = ec.message();
    return nullptr;
  }
  // OpenSSL keeps its errors in a queue per thread; a mismatch left there could be taken for the
  // failure of a later, unrelated call on this thread.
  if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
    ERR_clear_error();
    error = "the private key does not fit the certificate";
    return nullptr;
  }
  SSL_CTX_set_alpn_select_cb(context->native_handle(), selectProtocol, nullptr);
  return context;
}

}  // namespace vy::net
