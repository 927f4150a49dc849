// The windows module's entry point: the window library and every window of the viewer, made
// when the program first has something to show (see uWindowHost.h).

#include <QApplication>

#include <clocale>
#include <memory>

#include "uFormAdjust.h"
#include "uFormInfo.h"
#include "uFormMain.h"
#include "uFormPrintDialog.h"
#include "uLang.h"
#include "uWindowHost.h"

namespace vy {
namespace {

class CQtWindows : public CWindows {
 public:
  CQtWindows(int& argc, char** argv, TQvPrinter& printers, WindowsStart start)
      : application_(argc, argv) {
    // Qt takes the user's locale; numbers in documents, settings and logs are always read and
    // written with ".".
    std::setlocale(LC_NUMERIC, "C");
    // The windows in their order; the version and position dialogs are centred on the main
    // window, which owns them.
    formMain_ = std::make_unique<TFormMain>(printers, start == WindowsStart::openBook
                                                          ? TFormMain::Start::openBook
                                                          : TFormMain::Start::commandLine);
    new TFormInfo(formMain_.get());
    new TFormAdjust(printers, formMain_.get());
    printDialog_ = std::make_unique<TFormPrintDialog>(printers);
    CLang::init();
    if (start == WindowsStart::empty) formMain_->show();
  }

  CBookWindow& mainWindow() override { return *formMain_; }
  int run() override { return application_.exec(); }

 private:
  // Declared first: it goes after every window.
  QApplication application_;
  std::unique_ptr<TFormMain> formMain_;
  std::unique_ptr<TFormPrintDialog> printDialog_;
};

}  // namespace
}  // namespace vy

extern "C" __attribute__((visibility("default"))) vy::CWindows* vyOpenWindows(
    int& argc, char** argv, vy::TQvPrinter& printers, vy::WindowsStart start) {
  return new vy::CQtWindows(argc, argv, printers, start);
}
