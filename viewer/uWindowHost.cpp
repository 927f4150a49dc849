#include "uWindowHost.h"

#include <dlfcn.h>

#include <cstdio>

#include "Folders.h"
#include "uLog.h"

namespace vy {

namespace {
constexpr const char* location = "CWindowHost";
}

CWindowHost::CWindowHost(int argc, char** argv, TQvPrinter& printers)
    : argc_(argc), argv_(argv), printers_(printers) {}

CWindowHost::~CWindowHost() { closeWindows(); }

CWindows* CWindowHost::windows(WindowsStart start) {
  if (windows_ || moduleFailed_) return windows_.get();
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
}

void CWindowHost::openPrintDialog() {
  if (CWindows* w = windows(WindowsStart::openBook)) w->mainWindow().openPrintDialog();
}

void CWindowHost::terminate() {
  terminated_ = true;
  if (windows_) windows_->mainWindow().terminate();
}

void CWindowHost::showMessage(const std::string& text) {
  if (CWindows* w = windows(WindowsStart::openBook)) w->mainWindow().showMessage(text);
  else log.warn(location, "message", text);
}

void CWindowHost::processEvents() {
  if (windows_) windows_->mainWindow().processEvents();
}

int CWindowHost::run() {
  if (terminated_) return 0;
  if (!windows_) return moduleFailed_ ? 1 : 0;
  return windows_->run();
}

int CWindowHost::runEmpty() {
  CWindows* w = windows(WindowsStart::empty);
  return w ? w->run() : 1;
}

void CWindowHost::closeWindows() { windows_.reset(); }

}  // namespace vy
