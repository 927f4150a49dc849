#include "HttpClient.h"

#include <curl/curl.h>
#include <mutex>

namespace vy {

namespace {

// Called from inside libcurl: nothing may be thrown through it. Returning less than the
// received size aborts the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) noexcept {
  try {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

struct CappedBody {
  std::string bytes;
  size_t limit = 0;
};

size_t appendCapped(char* data, size_t size, size_t count, void* target) noexcept {
  try {
    auto* body = static_cast<CappedBody*>(target);
    if (size * count > body->limit - body->bytes.size()) return 0;
    body->bytes.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpReply httpGet(const std::string& url) {
  initOnce();
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.transferError = CURLE_FAILED_INIT;
    reply.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return reply;
  }
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    reply.transferError = rc;
    reply.error = curl_easy_strerror(rc);
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.ok = reply.status >= 200 && reply.status < 300;
    if (reply.ok) reply.body = std::move(body);
    else reply.error = "HTTP status " + std::to_string(reply.status);
  }
  curl_easy_cleanup(curl);
  return reply;
}

HttpReply httpsDownload(const std::string& url, const DownloadLimits& limits) {
  initOnce();
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.transferError = CURLE_FAILED_INIT;
    reply.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return reply;
  }
  CappedBody body;
  body.limit = limits.maxBytes;
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendCapped);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    reply.transferError = rc;
    reply.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    if (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED)
      reply.error = "the reply is longer than its limit";
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.ok = reply.status == 200;
    if (reply.ok) reply.body = std::move(body.bytes);
    else reply.error = "HTTP status " + std::to_string(reply.status);
  }
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace vy
