#pragma once
// Package vyp: the in-process action routes that the viewer calls ("/inapi/vyr/1/..."). Each
// forwards one action to the page of a second-generation session: show an address, step back,
// close, or download an address and hand the page's answer back to the viewer. Every reply
// has status 200, also when the request is refused or fails; an empty body means failure.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "net/Exchange.h"

namespace vy::vyp {

void HandleBack(const std::shared_ptr<net::Exchange>& exchange);
void HandleClose(const std::shared_ptr<net::Exchange>& exchange);
void HandleLocation(const std::shared_ptr<net::Exchange>& exchange);
void HandleDownload(const std::shared_ptr<net::Exchange>& exchange);
void HandleDownloadText(const std::shared_ptr<net::Exchange>& exchange);

// The session ID in "s": the key before a viewer's number.
std::string parseSessionId(const net::Exchange& exchange);
// The number of the viewer whose key ("ID-N") the request names in "s"; empty when it names the
// session alone.
std::string parseViewer(const net::Exchange& exchange);

// How long a download waits for the page's answer before it ends with an empty body
// (60 seconds unless set).
void setDownloadWait(std::chrono::milliseconds wait);
std::chrono::milliseconds downloadWait();

// Standard Base64 (with "+", "/" and "=" padding; line ends skipped) decoded up to the first
// character that is not Base64: the bytes of the whole groups before it are kept. `error`
// names the bad character's position; it stays empty when the whole text decodes.
std::string decodeBase64Prefix(std::string_view text, std::string& error);

}  // namespace vy::vyp
