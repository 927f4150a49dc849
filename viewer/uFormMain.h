#pragma once
// The main window. Started with a document file it stays hidden: the file is loaded during
// creation and the document model is built one millisecond later from the event loop, where the
// open document decides between printing without a window and the preview.

#include <QTimer>
#include <QWidget>

#include <string>

#include "XmlDocument.h"
#include "uBooks.h"

namespace vy {

class TQvPrinter;

class TFormMain : public QWidget, public CBookWindow {
 public:
  // Runs FormCreate: makes the open document, selects the "-pn" printer, loads the file.
  explicit TFormMain(TQvPrinter& printers);
  ~TFormMain() override;

  void XMLDocument_mainAfterOpen();
  void TimerOpenTimer();
  void TimerCloseTimer();

  void hideWindow() override;
  void showPreview() override;
  void openPrintDialog() override;
  void terminate() override;
  void showMessage(const std::string& text) override;

  int page = 0;
  bool isViewWidth = false;
  bool isViewHeight = false;
  bool isViewFull = true;
  bool isPrinting = false;
  bool isFirstFormShow = true;
  bool isLoadedDocument = false;
  // The document file given on the command line could not be loaded.
  bool loadFailed = false;

  XmlDocument XMLDocument_main;
  XmlDocument XMLDocumentInclude;
  QTimer TimerOpen;
  QTimer TimerClose;

 private:
  void FormCreate(TQvPrinter& printers);
};

// The main window of the process.
extern TFormMain* FormMain;

}  // namespace vy
