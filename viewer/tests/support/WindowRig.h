#pragma once
// The viewer's windows as the program makes them, on a fake spooler, with the call-back routes
// of a fake service and settings in a temporary home: the main window (which opens the
// document file, if any), the version and position dialogs, the print dialog, and the captions
// of the command line's language. Helpers run the event loop and act on modal dialogs.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeService.h"
#include "FakeSpooler.h"
#include "JobRecords.h"
#include "TempHome.h"
#include "ViewerTesting.h"
#include "uCommandParams.h"
#include "uFormAdjust.h"
#include "uFormInfo.h"
#include "uFormMain.h"
#include "uFormPrintDialog.h"
#include "uLang.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy::test {

class WindowRig {
 public:
  // `document`: the text of the document file given on the command line; empty: none.
  explicit WindowRig(std::vector<FakeSpooler::Printer> printers, const std::string& document = {},
                     std::vector<std::string> extraArguments = {})
      : spooler(std::make_shared<FakeSpooler>()) {
    qtApplication();
    setenv("VY_HTTP_PORT", std::to_string(service.port()).c_str(), 1);
    spooler->printers = std::move(printers);
    std::vector<std::string> arguments;
    if (!document.empty()) {
      documentPath = writeFile(folder.path() + "/doc.xml", document);
      arguments = {documentPath, "-s", "S1", "-bu", "http://host.example/app/"};
    }
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    commandParams::setParams(arguments);
    qv = std::make_unique<TQvPrinter>(spooler);
    main = std::make_unique<TFormMain>(*qv);
    info = new TFormInfo(main.get());
    adjust = new TFormAdjust(*qv, main.get());
    dialog = std::make_unique<TFormPrintDialog>(*qv);
    CLang::init();
  }
  ~WindowRig() {
    book.reset();
    dialog.reset();
    main.reset();
    unsetenv("VY_HTTP_PORT");
    commandParams::setParams(std::vector<std::string>{});
    printing = false;
  }

  // Paints the document's pages in colours instead of rendering them.
  ColourPages& colourPages(std::vector<uint32_t> colours = {Red, Green, Blue}) {
    auto source = std::make_unique<ColourPages>(*book, std::move(colours));
    ColourPages& pages = *source;
    book->setPageSource(std::move(source));
    return pages;
  }

  // Processes events until `done` holds; false after `ms` milliseconds.
  static bool runUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
    return true;
  }

  // Runs the event loop until the application is told to end; false after `ms` milliseconds.
  static bool runToEnd(int ms = 20000) {
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&limit, &QTimer::timeout, [&timedOut] {
      timedOut = true;
      QCoreApplication::exit(2);
    });
    limit.start(ms);
    const int code = QApplication::exec();
    return code == 0 && !timedOut;
  }

  // Once a modal dialog of type T is up, runs `act` on it (once).
  template <typename T>
  class OnModal {
   public:
    explicit OnModal(std::function<void(T*)> act) : act_(std::move(act)) {
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (done) return;
        if (T* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
          done = true;
          act_(w);
        }
      });
      timer_.start(10);
    }
    bool done = false;

   private:
    std::function<void(T*)> act_;
    QTimer timer_;
  };

  TempHome home;
  vy::testing::TempFolder folder;
  FakeService service;
  std::shared_ptr<FakeSpooler> spooler;
  std::unique_ptr<TQvPrinter> qv;
  std::string documentPath;
  std::unique_ptr<TFormMain> main;
  TFormInfo* info = nullptr;
  TFormAdjust* adjust = nullptr;
  std::unique_ptr<TFormPrintDialog> dialog;
};

}  // namespace vy::test
