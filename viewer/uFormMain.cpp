#include "uFormMain.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>

#include "uCommandParams.h"
#include "uLog.h"
#include "uWinPrinters.h"

namespace vy {

TFormMain* FormMain = nullptr;

namespace {
constexpr const char* className = "TFormMain";
}

TFormMain::TFormMain(TQvPrinter& printers) {
  setWindowTitle("Tevrin");
  resize(780, 490);
  TimerOpen.setInterval(1);
  TimerClose.setInterval(1);
  QObject::connect(&TimerOpen, &QTimer::timeout, this, [this] { TimerOpenTimer(); });
  QObject::connect(&TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });
  FormCreate(printers);
}

TFormMain::~TFormMain() {
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::FormCreate(TQvPrinter& printers) {
  log.start("formMain.FormCreate.", "");
  isFirstFormShow = true;
  page = 0;
  isViewWidth = false;
  isViewHeight = false;
  isViewFull = true;
  isPrinting = false;
  addBook(printers, *this);
  FormMain = this;

  const std::string& wanted = commandParams::printerName;
  if (!wanted.empty()) {
    try {
      // A copy: selecting a printer refills the wrapper's list.
      const std::vector<std::string> names = printers.PrinterNames();
      for (size_t i = 0; i < names.size(); ++i) {
        log.debug(className, " printerName " + names[i]);
        if (names[i] == wanted) {
          printers.SetIndex(static_cast<int>(i));
          printers.ApplySettings();
          break;
        }
      }
    } catch (const std::exception& e) {
      // No printer, or one that cannot be read: the current printer stays.
      log.warn(className, "printerName", e.what());
    }
  }

  if (commandParams::documentPath.empty()) {
    log.fin("formMain.FormCreate.0.", "");
    return;
  }
  if (isFirstFormShow) {
    if (XMLDocument_main.loadFile(commandParams::documentPath)) {
      isLoadedDocument = true;
      XMLDocument_mainAfterOpen();
    } else {
      loadFailed = true;
      log.error("formMain.FormCreate.", "cannot load the document.", XMLDocument_main.parseError());
    }
  }
  log.fin("formMain.FormCreate.", "");
}

void TFormMain::XMLDocument_mainAfterOpen() {
  log.start("formMain.open.", "");
  TimerOpen.start();
  log.fin("formMain.open.", "");
}

void TFormMain::TimerOpenTimer() {
  log.start("formMain_open1.", "");
  TimerOpen.stop();
  try {
    // The copy is written only while tracing: serialising a large document costs its size again.
    if (log.isTrace) log.saveDocument(XMLDocument_main.documentNode().xml());
  } catch (const std::exception&) {
    log.warn("formMain_open1.save-error.", "");
  }
  try {
    book->openDocument(XMLDocument_main);
    book->ActionAfterOpenDocExecute();
  } catch (const std::exception& e) {
    // The print engine handles its own failures; this is one outside a print run.
    log.error("formMain_open1.", "failed.", e.what());
    showMessage(e.what());
    terminate();
  } catch (...) {
    log.error("formMain_open1.", "failed.");
    terminate();
  }
  log.fin("formMain_open1.", "");
}

void TFormMain::TimerCloseTimer() {
  TimerClose.stop();
  close();
}

void TFormMain::hideWindow() { hide(); }

void TFormMain::showPreview() {
  show();
  isFirstFormShow = false;
  book->changePage(1, nullptr);
  page = book->fMetaPage;
}

void TFormMain::openPrintDialog() {
  // The print dialog is not there yet: its defaults are the document's own settings.
  log.info(className, "print dialog", "printing with the document's settings");
  book->printNow();
}

void TFormMain::terminate() { QCoreApplication::quit(); }

void TFormMain::showMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text),
                  QMessageBox::Ok);
  // Text from a web page is never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace vy
