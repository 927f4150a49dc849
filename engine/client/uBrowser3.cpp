/*
 * Turns the viewer's wishes into GET requests to the local service. Downloads first resolve the
 * URL against the command line's base URL, then pack it as Base64 beside the session ID, and
 * accessToLocalServer() sends the request and separates a failed one from an empty reply. The
 * session and base URL come from commandParams, so setParams() has to run before these calls.
 */
#include "uBrowser3.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "Codepage.h"
#include "Folders.h"
#include "HttpClient.h"
#include "uBase64Util.h"
#include "uCommandParams.h"
#include "uLog.h"
#include "uStrUtils.h"
#include "uUrl.h"

namespace vy {

const char* const inapiBaseUrl = "http://localhost:2070/inapi/vyr/1";

namespace {

// Percent-encoding of a query value: everything but the unreserved characters is escaped, so
// that "&", "=", "+" and "#" in a session ID or a frame name cannot change the query.
std::string queryValue(std::string_view text) {
  return CString::percentEncode(text, [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  });
}

}  // namespace

// The variable counts only when the whole text is a number from 1 to 86400: "90" gives 95 seconds,
// while "90s", "0" or no variable give 60 + 5 = 65.
long CBrowser::requestTimeoutSeconds() {
  constexpr long defaultWait = 60, margin = 5;
  const char* value = std::getenv("VY_DOWNLOAD_WAIT");
  long seconds = 0;
  if (value) {
    const std::string_view text(value);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end is compared too because from_chars stops without an error at the first character
    // that is no digit.
    if (ec != std::errc() || end != text.data() + text.size()) seconds = 0;
  }
  if (seconds < 1 || seconds > 86400) seconds = defaultWait;
  return seconds + margin;
}

CBrowser::CBrowser(std::string baseUrl) : inapiBase(std::move(baseUrl)) {}

std::string CBrowser::urlParameter(std::string_view url) {
  std::string base64 = CBase64Util::encode(url);
  std::string out;
  for (char c : base64) {
    // Line breaks in the Base64 text would break the request line, so they are dropped.
    if (c == '\r' || c == '\n') continue;
    if (c == '=') out += "%3D";
    else if (c == '+') out += "%2B";
    else out += c;
  }
  return out;
}

// An absolute URL, or any URL when no base is set, passes unchanged. Otherwise CUrl joins them: a
// base ending in "/docs/" and "a.png" give "/docs/a.png" at the end.
std::string CBrowser::resolve(const std::string& url) const {
  const std::string& base = commandParams::baseUrl;
  if (base.empty() || CString::startsWith(url, "http://") || CString::startsWith(url, "https://"))
    return url;
  return CUrl(base).getRealPath(url);
}

std::optional<std::string> CBrowser::accessToLocalServer(const std::string& requestUrl) {
  log.trace("url: ", requestUrl);
  HttpReply reply = httpGet(requestUrl, requestTimeoutSeconds());
  if (!reply.ok) {
    log.error("browser.webstream.", requestUrl, "");
    // An HTTP status is logged as it is, such as 404; with no status, the transfer error follows a
    // minus sign, so 7 reads "-7".
    std::string code =
        reply.status ? std::to_string(reply.status) : "-" + std::to_string(reply.transferError);
    log.error("browser.webstream.code : ", code, reply.error);
    return std::nullopt;
  }
  return sanitizeUtf8(reply.body);
}

// The folder is compared as plain text and the name starts right behind it, so tempFolder() must
// end with its slash. With "/tmp/", "/tmp/zz12" passes; "/tmp/zz" has no digit and "/tmp/zz1/a"
// holds other characters, so both fail. Allowing digits alone also keeps out subfolders and "..".
bool CBrowser::isServiceTempFile(const std::string& path) {
  const std::string folder = tempFolder();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  std::string_view name = std::string_view(path).substr(folder.size());
  if (name.size() < 3 || !name.starts_with("zz")) return false;
  return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CBrowser::downloadFileFromBrowser(const std::string& url) {
  const char* location = "browser.downloadFromLocalServer.";
  log.start(location, url);
  if (!commandParams::useLocalServer) {
    log.fin(location, url);
    return url;
  }
  log.debug("browser.downloadFromLocalServer.baseurl.", commandParams::baseUrl);
  log.debug("browser.downloadFromLocalServer.url.", url);
  std::string requestUrl = inapiBase + "/download?url=" + urlParameter(resolve(url)) +
                           "&s=" + queryValue(commandParams::sessionId);
  std::optional<std::string> path = accessToLocalServer(requestUrl);
  // An empty reply names no file, so it counts as a failure just like a failed request.
  if (!path || path->empty()) {
    log.fin("browser.downloadFromLocalServer. ERROR", url);
    return {};
  }
  log.fin(location, *path);
  return *path;
}

// Unlike downloadFileFromBrowser(), this asks the service even when useLocalServer is false. An
// empty text and a failed request look the same to the caller; only the log tells them apart.
std::string CBrowser::downloadString(const std::string& url) {
  const char* location = "browser.downloadString.";
  log.start(location, url);
  log.start("browser.downloadTextFromBrowser.", url);
  std::string requestUrl = inapiBase + "/downloadText?url=" + urlParameter(resolve(url)) +
                           "&s=" + queryValue(commandParams::sessionId);
  std::optional<std::string> text = accessToLocalServer(requestUrl);
  log.fin("browser.downloadTextFromBrowser.", url);
  if (!text) {
    log.fin("browser.downloadString.null.", url);
    return {};
  }
  log.fin(location, *text);
  return *text;
}

void CBrowser::go(const std::string& url, const std::string& target) {
  log.start("browser.go ", url, target);
  // The URL goes out as given, without resolve(), so a relative one reaches the service still
  // relative.
  std::string requestUrl = inapiBase + "/action?url=" + urlParameter(url) +
                           "&s=" + queryValue(commandParams::sessionId) +
                           "&target=" + queryValue(target);
  accessToLocalServer(requestUrl);
  log.fin("browser.go ", url, target);
}

}  // namespace vy
