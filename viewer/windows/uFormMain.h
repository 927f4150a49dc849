#pragma once
// The main window. The program opens a document file without any window and makes this one
// only when the document asks for the preview or a dialog, or a message must be shown; it then
// shows that open document. Started without a document file it shows at once, empty, with
// "Loading..." and the Open File button; a file opened from there is loaded here and its model
// built one millisecond later from the event loop, where the document decides between printing
// without a window and the preview.
//
// The preview shows one page at a time scaled to the preview area, with the page buttons and
// edit, zoom, the printer choice and its properties, the page range, copies, Print and Cancel,
// and the options (print position, version, open file).

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <string>

#include "XmlDocument.h"
#include "uActionButton.h"
#include "uBooks.h"
#include "uCategoryPanel.h"
#include "uPageImage.h"
#include "uPrinterFilter.h"

namespace vy {

class TQvPrinter;

class TFormMain : public QWidget, public CBookWindow {
 public:
  enum class Start {
    // Makes the open document itself, selects the "-pn" printer and loads the file.
    commandLine,
    // Shows the open document that the program has already made, loaded and opened.
    openBook,
  };
  // Runs FormCreate.
  explicit TFormMain(TQvPrinter& printers, Start start = Start::commandLine);
  ~TFormMain() override;

  void XMLDocument_mainAfterOpen();
  void TimerOpenTimer();
  void TimerCloseTimer();
  void FormShow();
  void initPrinterCombobox();
  void SetFilteredPrinterNames();
  // The document file could not be loaded: logged and shown; the caller then ends the viewer.
  void reportLoadFailure();

  // Preview and navigation.
  void SpeedButtonStartPageClick();
  void SpeedButtonRightPageClick();
  void SpeedButtonLeftPageClick();
  void SpeedButtonEndPageClick();
  void EditNowPageKeyPress();
  void SpeedButtonPlusClick();
  void SpeedButtonMinusClick();
  void ComboBoxPrinterChange();
  void ReloadPrinterSetting();
  void ActionPrinterPropertyExecute();
  void ActionPrintExecute();
  void ActionCancelExecute();
  void ButtonOpenFileClick();
  void ButtonSettingPrintPositionClick();
  void ButtonVersionClick();
  void OpenPrintDialog();
  void onPageChange();
  void resizeImage();
  void centerImage();
  void writeImage();

  // What the open document asks of the window.
  void hideWindow() override;
  void showPreview() override;
  void openPrintDialog() override { OpenPrintDialog(); }
  void terminate() override;
  void showMessage(const std::string& text) override;
  void processEvents() override;
  // The run failed while the window waited or showed a page (the CPU time cap was reached, an
  // allocation or the drawing library failed): the preview ends as a failed print, the page
  // told first (the print-end report and its next page), then the message.
  void endAsFailed(const std::string& text);

  int page = 0;
  bool isViewWidth = false;
  bool isViewHeight = false;
  bool isViewFull = true;
  bool isPrinting = false;
  bool isTerminating = false;
  bool isEndingAsFailed = false;
  bool isFirstFormShow = true;
  bool isLoadedDocument = false;
  // The document file given on the command line could not be loaded.
  bool loadFailed = false;

  QScrollArea* ScrollBox1;
  TPageImage* Image1;
  QLineEdit* EditNowPage;
  QTimer TimerOpen;
  XmlDocument XMLDocument_main;
  XmlDocument XMLDocumentInclude;
  QAction* ActionPrint;
  QAction* ActionCancel;
  QTimer TimerClose;
  QWidget* CategoryPanelGroup1;
  TCategoryPanel* CategoryPanelPrinter;
  QComboBox* ComboBoxPrinter;
  TActionButton* ButtonPrinterProperty;
  TCategoryPanel* CategoryPanelPrintRange;
  QRadioButton* RadioButtonAll;
  QRadioButton* RadioButtonPages;
  QSpinBox* SpinEditPageFrom;
  QSpinBox* SpinEditPageTo;
  QLabel* Label1;
  QRadioButton* RadioButtonSelection;
  TCategoryPanel* CategoryPanelCopies;
  QLabel* LabelNumberOfCopies;
  QSpinBox* SpinEditCopies;
  QCheckBox* CheckBoxCollate;
  TCategoryPanel* CategoryPanelOptions;
  QPushButton* ButtonSettingPrintPosition;
  QPushButton* ButtonVersion;
  QPushButton* ButtonOpenFile;
  QWidget* Panel1;
  TActionButton* Button1;
  TActionButton* Button2;
  QAction* ActionPrinterProperty;
  QToolButton* SpeedButtonStartPage;
  QToolButton* SpeedButtonRightPage;
  QToolButton* SpeedButtonLeftPage;
  QToolButton* SpeedButtonEndPage;
  QLabel* LabelTotalPage;
  QLabel* LabelPage;
  QLabel* LabelNowLoading;
  QFileDialog* OpenDialog1;
  QSpinBox* SpinEditExpand;
  QToolButton* SpeedButtonMinus;
  QToolButton* SpeedButtonPlus;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate(Start start);
  void createComponents();
  void createPageView();
  void createSettingPanels();
  void createButtonPanel();
  void createPageBar();
  void connectControls();
  // The page range edits span the document's pages.
  void setPageCount(int count);
  // The page buttons: the book clamps the target to the document's pages.
  void goToPage(int target);
  // The printer filter of the open document, made when the window shows it.
  std::unique_ptr<CPrinterFilter> filter_;
  TQvPrinter& printers_;
  QWidget* canvas_;  // the scroll box's content: the page picture and "Loading..."
  QWidget* bottomBar_;
};

// The main window of the process.
extern TFormMain* FormMain;

// The controls of a print window's choice (the main window's and the print dialog's).
struct PrintControls {
  const QRadioButton* all;
  const QRadioButton* shown;  // the page on screen
  const QSpinBox* from;
  const QSpinBox* to;
  const QSpinBox* copies;
  const QCheckBox* collate;
};
// What the controls show, for the book's print action; `shownPage` is the text of the page
// number on screen, `where` the window in the log lines.
CPrintChoice readPrintChoice(const PrintControls& controls, const std::string& shownPage,
                             const char* where);

}  // namespace vy
