/*
 * Performs blocking GET requests through a libcurl that is looked up at run time. Both public
 * functions take the function table from curl(), get a handle with the common settings from
 * openTransfer, add their own options, run the transfer and release the handle. The body gathers
 * in a local buffer through a write callback and moves into the reply only when the status is
 * accepted. The table is the one thing requests share; each has its own handle.
 */
#include "HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <string>

#include "SystemLibrary.h"

namespace vy {

namespace {

// libcurl is loaded on the first request, not at start: most runs of the programs never make
// one, and the library with its own dependencies is a large part of their start-up.
struct Curl {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  // Called through a pointer, the variadic functions get no type checks from the curl header, so
  // an argument must already have the type libcurl reads: long for plain numbers (hence 1L),
  // curl_off_t for the _LARGE options.
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* curl) = nullptr;
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  void (*easy_cleanup)(CURL* curl) = nullptr;
  // True only when every pointer above was found; otherwise some may still be null and none may be
  // called.
  bool loaded = false;
};

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// The table is filled once, by the first caller, while other threads wait. A failure is kept as
// well: later requests do not try to load the library again. The library stays open because the
// pointers lead into it.
const Curl& curl() {
  static const Curl loaded = [] {
    Curl c;
    std::string error;
    // By its full path: a bare name could reach a library planted in the current folder.
    void* library = openSystemLibrary("libcurl.so.4", error);
    if (!library) return c;
    c.loaded = bind(library, "curl_global_init", c.global_init) &&
               bind(library, "curl_easy_init", c.easy_init) &&
               bind(library, "curl_easy_setopt", c.easy_setopt) &&
               bind(library, "curl_easy_perform", c.easy_perform) &&
               bind(library, "curl_easy_getinfo", c.easy_getinfo) &&
               bind(library, "curl_easy_strerror", c.easy_strerror) &&
               bind(library, "curl_easy_cleanup", c.easy_cleanup);
    // Has to come before the first easy_init. Running it inside the static's initializer makes it
    // happen once, before another thread can see the table.
    if (c.loaded) c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return loaded;
}

// Called from inside libcurl: nothing may be thrown through it. Returning less than the
// received size aborts the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* target) noexcept {
  try {
    // libcurl hands over the body in pieces, so each call adds to what is there.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

// `bytes` never grows past `limit`, which keeps the subtraction in appendCapped from wrapping
// below zero.
struct CappedBody {
  std::string bytes;
  size_t limit = 0;
};

size_t appendCapped(char* data, size_t size, size_t count, void* target) noexcept {
  try {
    auto* body = static_cast<CappedBody*>(target);
    // With a limit of 10 and 8 bytes held, a piece of 2 still fits and a piece of 3 ends the
    // transfer, with nothing of it kept.
    if (size * count > body->limit - body->bytes.size()) return 0;
    body->bytes.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

// A transfer of `url` with the settings every request shares: only `protocols`, no proxy, no
// signals, no redirects. Null (with the reason in `reply`) when libcurl is not there.
CURL* openTransfer(const Curl& lib, const std::string& url, const char* protocols,
                   HttpReply& reply) {
  if (!lib.loaded) {
    reply.transferError = CURLE_FAILED_INIT;
    reply.error = "libcurl.so.4 cannot be loaded";
    return nullptr;
  }
  CURL* curl = lib.easy_init();
  if (!curl) {
    reply.transferError = CURLE_FAILED_INIT;
    reply.error = lib.easy_strerror(CURLE_FAILED_INIT);
    return nullptr;
  }
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // Without these two, libcurl would take a proxy from environment variables such as http_proxy.
  lib.easy_setopt(curl, CURLOPT_PROXY, "");
  lib.easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  return curl;
}

}  // namespace

HttpReply httpGet(const std::string& url, long timeoutSeconds) {
  HttpReply reply;
  const Curl& lib = curl();
  CURL* curl = openTransfer(lib, url, "http,https", reply);
  if (!curl) return reply;
  // Zero or a negative number leaves the option unset, and libcurl then sets no limit on the whole
  // transfer.
  if (timeoutSeconds > 0) lib.easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  std::string body;
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = lib.easy_perform(curl);
  // The status is read only after a complete transfer, so one that breaks off after the headers
  // still reports 0.
  if (rc != CURLE_OK) {
    reply.transferError = rc;
    reply.error = lib.easy_strerror(rc);
  } else {
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.ok = reply.status >= 200 && reply.status < 300;
    if (reply.ok) reply.body = std::move(body);
    else reply.error = "HTTP status " + std::to_string(reply.status);
  }
  lib.easy_cleanup(curl);
  return reply;
}

HttpReply httpsDownload(const std::string& url, const DownloadLimits& limits) {
  HttpReply reply;
  const Curl& lib = curl();
  CURL* curl = openTransfer(lib, url, "https", reply);
  if (!curl) return reply;
  CappedBody body;
  body.limit = limits.maxBytes;
  // Starts empty so that the code below can tell whether libcurl wrote a message. It must outlive
  // the transfer, as libcurl keeps the pointer.
  char errorText[CURL_ERROR_SIZE] = "";
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caFile.empty()) lib.easy_setopt(curl, CURLOPT_CAINFO, limits.caFile.c_str());
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
  // Stops a reply whose announced length is too large before its body is read; appendCapped
  // catches one that announces no length.
  lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendCapped);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = lib.easy_perform(curl);
  if (rc != CURLE_OK) {
    reply.transferError = rc;
    reply.error = errorText[0] ? errorText : lib.easy_strerror(rc);
    // The cap shows as either code: CURLE_FILESIZE_EXCEEDED from the announced length,
    // CURLE_WRITE_ERROR when appendCapped returns 0.
    if (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED)
      reply.error = "the reply is longer than its limit";
  } else {
    lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // Narrower than httpGet: a 206, for instance, would carry only part of the file.
    reply.ok = reply.status == 200;
    if (reply.ok) reply.body = std::move(body.bytes);
    else reply.error = "HTTP status " + std::to_string(reply.status);
  }
  lib.easy_cleanup(curl);
  return reply;
}

}  // namespace vy
