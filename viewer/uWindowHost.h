#pragma once
// The open document's window while the program runs without one. A document that prints at
// once needs no window library at all, so the windows live in a module of their own
// ("libvyprint-windows.so" beside the program), loaded on the first call that has something
// to show: the preview, the print dialog or a message box. Until then hiding does nothing and
// ending the application is only noted.

#include <memory>
#include <string>

#include "uBooks.h"

namespace vy {

class TQvPrinter;

// The windows of the process, made by the windows module.
class CWindows {
 public:
  virtual ~CWindows() = default;
  virtual CBookWindow& mainWindow() = 0;
  // Runs the event loop until the application ends; its exit code.
  virtual int run() = 0;
};

// How the windows start: showing the program's open document (the book, when one was made), or
// empty with the Open File button, the main window making the open document itself.
enum class WindowsStart { openBook, empty };

// The module's entry point, `kWindowsEntry`: starts the window library with the program's
// arguments and makes the windows.
using WindowsEntry = CWindows* (*)(int& argc, char** argv, TQvPrinter& printers,
                                   WindowsStart start);
inline constexpr const char* kWindowsModule = "libvyprint-windows.so";
inline constexpr const char* kWindowsEntry = "vyOpenWindows";

class CWindowHost : public CBookWindow {
 public:
  CWindowHost(int argc, char** argv, TQvPrinter& printers);
  ~CWindowHost() override;
  CWindowHost(const CWindowHost&) = delete;
  CWindowHost& operator=(const CWindowHost&) = delete;

  void hideWindow() override;
  void showPreview() override;
  void openPrintDialog() override;
  void terminate() override;
  // Without the window library the text is only logged.
  void showMessage(const std::string& text) override;
  void processEvents() override;

  // The application was told to end.
  bool terminated() const { return terminated_; }
  // Runs the event loop of the windows made so far; 0 at once when there are none or the
  // application has already been told to end.
  int run();
  // Shows the empty main window and runs its event loop; 1 when the windows cannot start.
  int runEmpty();
  // Closes every window (before the open document goes).
  void closeWindows();

 private:
  // The windows, made on first use; null (logged once) when the module cannot be loaded.
  CWindows* windows(WindowsStart start);

  int argc_;
  char** argv_;
  TQvPrinter& printers_;
  std::unique_ptr<CWindows> windows_;
  bool moduleFailed_ = false;
  bool terminated_ = false;
};

}  // namespace vy
