#pragma once
// The client of the local print service's in-process routes: it asks the service to have the
// web page download a file or a text for the viewer, and to show a URL in one of its frames.
// Every request is one blocking GET with a time limit; a failed request is logged and gives an
// empty result.

#include <optional>
#include <string>
#include <string_view>

namespace vy {

// The base of every request.
extern const char* const inapiBaseUrl;

class CBrowser {
 public:
  // `baseUrl` stands in for the service's address (tests point it at their own listener).
  explicit CBrowser(std::string baseUrl = inapiBaseUrl);

  // The path of a local file with the content; without the local service, url itself (a local
  // path); empty on failure.
  std::string downloadFileFromBrowser(const std::string& url);
  // The text that the page delivered; empty on failure.
  std::string downloadString(const std::string& url);
  // Has the page show url in the frame target; the reply is not read.
  void go(const std::string& url, const std::string& target);
  void goBack() {}
  void close() {}

  // Never set in this system; the image loader reads it.
  std::string locationURL_path;

  // The "url" query value: the Base64 of the URL's UTF-8 bytes with "=" as "%3D" and "+" as
  // "%2B", so that the service's form decoding gives back the Base64 text.
  static std::string urlParameter(std::string_view url);

  // True for a file that the service wrote for a download: "zz" and digits, directly in the
  // temporary folder. Only such files are deleted after use; any other path a reply names is
  // left alone.
  static bool isServiceTempFile(const std::string& path);

  // How long a request waits for the service: the service's own wait for the page (its
  // VY_DOWNLOAD_WAIT, in the environment it gives the viewer; 60 seconds without one) and a few
  // seconds more, so that its empty answer comes first and a service that stops answering does
  // not hold the viewer for good.
  static long requestTimeoutSeconds();

 private:
  std::string resolve(const std::string& url) const;
  // The reply body decoded as UTF-8; no value when the request failed.
  std::optional<std::string> accessToLocalServer(const std::string& requestUrl);

  std::string inapiBase;
};

}  // namespace vy
