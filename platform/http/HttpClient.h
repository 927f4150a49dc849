#pragma once
// Blocking HTTP GET for the calls back into the local print service: no proxy, no redirects
// followed.

#include <string>

namespace vy {

struct HttpReply {
  bool ok = false;        // the transfer worked and the status was 2xx
  long status = 0;        // the HTTP status; 0 when no reply came
  int transferError = 0;  // non-zero when the transfer itself failed
  std::string error;      // why it failed, for the log
  std::string body;       // the reply body as received (empty unless ok)
};

// Gives up after `timeoutSeconds` in all (0: waits as long as the server takes).
HttpReply httpGet(const std::string& url, long timeoutSeconds = 0);

// Limits of a download from the network.
struct DownloadLimits {
  long connectSeconds = 20;
  long totalSeconds = 120;
  size_t maxBytes = 1u << 20;  // a longer body fails the transfer
  std::string caFile;          // trusted certificates instead of the system's, when set
};

// Blocking HTTPS GET of a file from the network: the peer's certificate and host name are
// verified, no proxy, no redirects followed, time-outs and a size cap as `limits` say. Only a
// reply with status 200 is ok.
HttpReply httpsDownload(const std::string& url, const DownloadLimits& limits);

}  // namespace vy
