#pragma once
// The open document's window while the program runs without one. A document that prints at
// once needs no window library at all, so the windows live in a module of their own
// ("libvyprint-windows.so" beside the program), loaded on the first call that has something
// to show: the preview, the print dialog or a message box. Until then hiding does nothing and
// ending the application is only noted.
//
// Without a display (nothing to connect to, and no window-library platform that needs none) the
// module is never loaded: the window library would end the process. What a window would have
// shown then goes to the standard error stream, and the program ends with status 1. A PDF
// written with "-pdf" is made from scripts: every message goes to the standard error stream
// alone, whatever the platform, and the only window it may open (the print dialog that a
// document asks for) needs an X server or a Wayland compositor that answers.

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

// Windows can be shown: QT_QPA_PLATFORM names a platform that needs no display ("offscreen",
// "minimal", "vnc", ...; not with "-pdf"), or the X server at DISPLAY (or the Wayland compositor
// at WAYLAND_DISPLAY) answers.
bool canShowWindows();

// A failure that the user must learn of without a window: written to the standard error stream
// (nothing for an empty text); the program then ends with status 1.
void reportFailure(const std::string& text);
bool failureReported();
// A remark for whoever runs the program from a script, on the standard error stream; the exit
// status stays.
void reportNote(const std::string& text);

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
  // Without the window library, and always with "-pdf", the text goes to the standard error
  // stream (and the program ends with status 1).
  void showMessage(const std::string& text) override;
  void processEvents() override;
  // The standard error stream, and status 1.
  void reportNothingPrinted(const std::string& reason) override;

  // The application was told to end.
  bool terminated() const { return terminated_; }
  // Runs the event loop of the windows made so far; 0 at once when there are none or the
  // application has already been told to end; 1 after a reported failure.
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
