#include "uWindowHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Folders.h"
#include "SystemLibrary.h"
#include "uCommandParams.h"
#include "uLog.h"
#include "uStrUtils.h"

namespace vy {

namespace {

constexpr const char* location = "CWindowHost";
bool failed = false;

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The display servers are asked through their client libraries, loaded by full path for the
// question (and left loaded: the window library loads them again). A library that is not there
// cannot be asked: the window library is left to try.
template <typename F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

bool xServerAnswers() {
  if (environment("DISPLAY").empty()) return false;
  std::string error;
  void* xcb = openSystemLibrary("libxcb.so.1", error);
  if (!xcb) return true;
  auto connect = symbol<void* (*)(const char*, int*)>(xcb, "xcb_connect");
  auto hasError = symbol<int (*)(void*)>(xcb, "xcb_connection_has_error");
  auto disconnect = symbol<void (*)(void*)>(xcb, "xcb_disconnect");
  if (!connect || !hasError || !disconnect) return true;
  // A failed connection is an object too, which the library takes back.
  void* connection = connect(nullptr, nullptr);
  const bool answers = connection && hasError(connection) == 0;
  if (connection) disconnect(connection);
  return answers;
}

bool waylandAnswers() {
  if (environment("WAYLAND_DISPLAY").empty()) return false;
  std::string error;
  void* wayland = openSystemLibrary("libwayland-client.so.0", error);
  if (!wayland) return true;
  auto connect = symbol<void* (*)(const char*)>(wayland, "wl_display_connect");
  auto disconnect = symbol<void (*)(void*)>(wayland, "wl_display_disconnect");
  if (!connect || !disconnect) return true;
  void* display = connect(nullptr);
  if (display) disconnect(display);
  return display != nullptr;
}

}  // namespace

bool canShowWindows() {
  const std::string_view platforms = environment("QT_QPA_PLATFORM");
  if (platforms.empty()) return waylandAnswers() || xServerAnswers();
  // A PDF is made from scripts: a window there must be one that a person sees, on a display
  // that answers, never one of a platform that draws nowhere and would wait for ever.
  const bool displayOnly = commandParams::isPdf;
  // A list of platforms is tried in its order; each may carry options after a colon.
  for (size_t start = 0; start <= platforms.size();) {
    size_t end = platforms.find(';', start);
    if (end == std::string_view::npos) end = platforms.size();
    std::string_view name = platforms.substr(start, end - start);
    name = name.substr(0, name.find(':'));
    if (name == "xcb"                 ? xServerAnswers()
        : name.starts_with("wayland") ? waylandAnswers()
                                      : !name.empty() && !displayOnly)
      return true;
    start = end + 1;
  }
  return false;
}

void reportFailure(const std::string& text) {
  failed = true;
  if (!text.empty()) std::fprintf(stderr, "vyprint: %s\n", escapeControls(text).c_str());
}

bool failureReported() { return failed; }

// One message, one line: the names in it (a folder, a picture) may hold any character.
void reportNote(const std::string& text) {
  std::fprintf(stderr, "vyprint: %s\n", escapeControls(text).c_str());
}

CWindowHost::CWindowHost(int argc, char** argv, TQvPrinter& printers)
    : argc_(argc), argv_(argv), printers_(printers) {}

CWindowHost::~CWindowHost() { closeWindows(); }

CWindows* CWindowHost::windows(WindowsStart start) {
  if (windows_ || moduleFailed_) return windows_.get();
  if (!canShowWindows()) {
    moduleFailed_ = true;
    log.warn(location, "no display for the windows.");
    return nullptr;
  }
  const std::string path = programFolder() + kWindowsModule;
  // The module is never unloaded: the window library keeps running code of its own until the
  // process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = module ? reinterpret_cast<WindowsEntry>(dlsym(module, kWindowsEntry)) : nullptr;
  if (!entry) {
    const char* error = dlerror();
    moduleFailed_ = true;
    log.error(location, "cannot load the windows.", error ? error : path);
    std::fprintf(stderr, "vyprint: cannot load the windows: %s\n", error ? error : path.c_str());
    return nullptr;
  }
  log.info(location, "windows", path);
  windows_.reset(entry(argc_, argv_, printers_, start));
  return windows_.get();
}

void CWindowHost::hideWindow() {
  if (windows_) windows_->mainWindow().hideWindow();
}

void CWindowHost::showPreview() {
  if (CWindows* w = windows(WindowsStart::openBook)) w->mainWindow().showPreview();
  else reportFailure("the document opens in the preview, which needs a display");
}

void CWindowHost::openPrintDialog() {
  if (CWindows* w = windows(WindowsStart::openBook)) w->mainWindow().openPrintDialog();
  else reportFailure("the document opens the print dialog, which needs a display");
}

void CWindowHost::terminate() {
  terminated_ = true;
  if (windows_) windows_->mainWindow().terminate();
}

void CWindowHost::showMessage(const std::string& text) {
  // With "-pdf" nobody may be there to close a message box: the message goes to the standard
  // error stream alone.
  CWindows* w = commandParams::isPdf ? nullptr : windows(WindowsStart::openBook);
  if (w) {
    w->mainWindow().showMessage(text);
    return;
  }
  log.warn(location, "message", text);
  reportFailure(text);
}

void CWindowHost::reportNothingPrinted(const std::string& reason) { reportFailure(reason); }

void CWindowHost::processEvents() {
  if (windows_) windows_->mainWindow().processEvents();
}

int CWindowHost::run() {
  int code = 0;
  if (!terminated_) code = windows_ ? windows_->run() : moduleFailed_ ? 1 : 0;
  return failureReported() ? 1 : code;
}

int CWindowHost::runEmpty() {
  CWindows* w = windows(WindowsStart::empty);
  if (!w) reportFailure("no document given, and no display to open one on");
  return w ? w->run() : 1;
}

void CWindowHost::closeWindows() { windows_.reset(); }

}  // namespace vy
