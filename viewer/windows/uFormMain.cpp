/*
 * Builds the main window and drives it from the open document, book. A loaded file starts
 * TimerOpen, whose tick opens the document; a print run that ends starts TimerClose, whose tick
 * closes the window and quits. Page buttons ask the book for a page, then onPageChange copies the
 * result into the controls and has the picture sized, centred and repainted. Control handlers run
 * through guarded, so their exceptions end as log lines. isPrinting, isTerminating and
 * isEndingAsFailed keep a failure from ending the window twice or cutting into a print run.
 */
#include "uFormMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyle>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>

#include "SettingsStore.h"
#include "ViewerCaps.h"
#include "uCommandParams.h"
#include "uFormAdjust.h"
#include "uFormInfo.h"
#include "uFormPrintDialog.h"
#include "uFormPrinterProperties.h"
#include "uLog.h"
#include "uOutOfMemory.h"
#include "uPSLAD64Print.h"
#include "uPrinterCombo.h"
#include "uTypeConv.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy {

TFormMain* FormMain = nullptr;

namespace {

constexpr const char* className = "TFormMain";
// The right part of the window (the option panels, Print and Cancel) and the bar of page
// buttons below the preview.
constexpr int kPanelWidth = 300;
// Leaves room for the Print and Cancel buttons, which are at least 32 pixels high, and the margins
// of their layout.
constexpr int kButtonPanelHeight = 52;
constexpr int kPageBarHeight = 36;

// Runs a handler of the event loop: nothing it throws goes further than a log line.
template <typename F>
void guarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log.error(className, where, e.what());
  } catch (...) {
    log.error(className, where, "unknown error");
  }
}

QToolButton* speedButton(QWidget* parent, QStyle::StandardPixmap picture, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  // SP_CustomBase stands for "no standard picture" here: such a button shows its text, while the
  // others show the icon and keep the text as tooltip only.
  if (picture != QStyle::SP_CustomBase) button->setIcon(parent->style()->standardIcon(picture));
  else button->setText(text);
  button->setToolTip(text);
  button->setFixedSize(28, 28);
  return button;
}

QSpinBox* spinEdit(QWidget* parent, int minimum, int maximum, int value) {
  auto* spin = new QSpinBox(parent);
  // The range has to come first because a spin box clamps its value to the range in force. A new
  // QSpinBox spans 0 to 99, so a zoom of 100 set before the range would be kept as 99.
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  return spin;
}

}  // namespace

// The book must exist, as its page count is read before any case is chosen. With 10 pages, "all"
// gives 1 to 10, the shown page "4" gives 4 to 4, and otherwise the two edits decide. Text that is
// no number falls back to page 1, to the page count for the last page, and to one copy.
CPrintChoice readPrintChoice(const PrintControls& controls, const std::string& shownPage,
                             const char* where) {
  CPrintChoice choice;
  const int count = book->getPageCount();
  if (controls.all->isChecked()) {
    log.trace(where, "|ActionPrintExecute.2.");
    choice.fromPage = 1;
    choice.toPage = count;
  } else if (controls.shown->isChecked()) {
    const int shown = strToIntDefault(shownPage, 1);
    choice.fromPage = shown;
    choice.toPage = shown;
  } else {
    log.trace(where, "|ActionPrintExecute.3.");
    choice.fromPage = strToIntDefault(controls.from->cleanText().toStdString(), 1);
    choice.toPage = strToIntDefault(controls.to->cleanText().toStdString(), count);
  }
  log.check(where, "actionPrintExe.4");
  choice.copies = strToIntDefault(controls.copies->cleanText().toStdString(), 1);
  log.check(where, "actionPrintExe.5");
  choice.collate = controls.collate->isChecked();
  return choice;
}

TFormMain::TFormMain(TQvPrinter& printers, Start start) : printers_(printers) {
  setWindowTitle("Tevrin");
  resize(780, 490);
  // The controls must exist before FormCreate, which clears, fills and lays them out.
  createComponents();
  // One millisecond moves the work out of the caller and into the event loop. Both timers repeat
  // by default, so each tick handler stops its timer before doing anything else.
  TimerOpen.setInterval(1);
  TimerClose.setInterval(1);
  QObject::connect(&TimerOpen, &QTimer::timeout, this, [this] { TimerOpenTimer(); });
  QObject::connect(&TimerClose, &QTimer::timeout, this, [this] { TimerCloseTimer(); });
  FormCreate(start);
  // The descriptor is readable once the CPU time cap is reached: a preview that waits notices
  // it without ever waking before.
  if (const int notice = cpuTimeCapNotice(); notice >= 0) {
    auto* notifier = new QSocketNotifier(notice, QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
      // Nothing here reads the descriptor, so it would go on reporting activity; left enabled, the
      // notifier would fire again inside the event loop that the failure message runs.
      notifier->setEnabled(false);
      guarded("endAsFailed", [this] { endAsFailed(cpuTimeCapText()); });
    });
  }
}

TFormMain::~TFormMain() {
  // FormCreate overwrites the pointer, so a window destroyed after a newer one was made must not
  // clear it.
  if (FormMain == this) FormMain = nullptr;
}

// The order matters: the actions come before the panels because the action buttons take them in
// their constructors, and connectControls comes last because it needs every control it connects.
void TFormMain::createComponents() {
  createPageView();
  ActionPrint = new QAction("Print", this);
  ActionPrint->setEnabled(false);
  ActionCancel = new QAction("Cancel", this);
  ActionPrinterProperty = new QAction("Properties", this);
  createSettingPanels();
  createButtonPanel();
  createPageBar();
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  connectControls();
}

// The page picture in its scroll box, with "Loading..." until the page is drawn.
void TFormMain::createPageView() {
  ScrollBox1 = new QScrollArea(this);
  // The canvas is not stretched by the scroll area; centerImage gives it its size, which decides
  // whether scroll bars appear.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_ = new QWidget;
  ScrollBox1->setWidget(canvas_);
  LabelNowLoading = new QLabel("Loading...", canvas_);
  LabelNowLoading->setAlignment(Qt::AlignCenter);
  // Ended from the event loop: a paint must not wait for the message.
  auto onFailure = [this] {
    QTimer::singleShot(
        0, this, [this] { guarded("endAsFailed", [this] { endAsFailed(runFailureText()); }); });
  };
  // The picture asks for the page through this function instead of holding a pointer, so a page
  // change needs no hand-over. The book keeps ownership, and null means that there is no page to
  // draw.
  Image1 = new TPageImage([] { return book && book->fMeta ? &*book->fMeta : nullptr; }, canvas_,
                          onFailure);
  // The picture's size depends on the scroll box and not on the window alone, so eventFilter
  // watches the box for its own resize events.
  ScrollBox1->installEventFilter(this);
}

// The panels on the right: printer, print range, copies, options.
void TFormMain::createSettingPanels() {
  CategoryPanelGroup1 = new QScrollArea(this);
  // The member is declared as a plain QWidget; the cast is valid because the object was created as
  // a QScrollArea just above.
  auto* group = static_cast<QScrollArea*>(CategoryPanelGroup1);
  group->setWidgetResizable(true);
  group->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panels = new QWidget;
  auto* panelsLayout = new QVBoxLayout(panels);
  panelsLayout->setContentsMargins(4, 4, 4, 4);
  group->setWidget(panels);

  CategoryPanelPrinter = new TCategoryPanel("Printer", panels);
  {
    auto* layout = new QVBoxLayout(CategoryPanelPrinter->body());
    ComboBoxPrinter = new QComboBox(CategoryPanelPrinter->body());
    ButtonPrinterProperty = new TActionButton(ActionPrinterProperty, CategoryPanelPrinter->body());
    layout->addWidget(ComboBoxPrinter);
    layout->addWidget(ButtonPrinterProperty, 0, Qt::AlignRight);
  }
  CategoryPanelPrintRange = new TCategoryPanel("Print Range", panels);
  {
    auto* layout = new QGridLayout(CategoryPanelPrintRange->body());
    // The three radio buttons share one parent, which makes Qt keep them exclusive: checking one
    // unchecks the others. A button moved to another parent would drop out of the group.
    RadioButtonAll = new QRadioButton("All", CategoryPanelPrintRange->body());
    RadioButtonAll->setChecked(true);
    RadioButtonPages = new QRadioButton("Pages", CategoryPanelPrintRange->body());
    // Both page edits can hold nothing but 0 until setPageCount gives them the document's range.
    SpinEditPageFrom = spinEdit(CategoryPanelPrintRange->body(), 0, 0, 0);
    Label1 = new QLabel(QString::fromUtf8("\xEF\xBD\x9E"), CategoryPanelPrintRange->body());
    SpinEditPageTo = spinEdit(CategoryPanelPrintRange->body(), 0, 0, 0);
    RadioButtonSelection = new QRadioButton("Selection", CategoryPanelPrintRange->body());
    layout->addWidget(RadioButtonAll, 0, 0, 1, 3);
    layout->addWidget(RadioButtonPages, 1, 0, 1, 3);
    layout->addWidget(SpinEditPageFrom, 2, 0);
    layout->addWidget(Label1, 2, 1, Qt::AlignCenter);
    layout->addWidget(SpinEditPageTo, 2, 2);
    layout->addWidget(RadioButtonSelection, 3, 0, 1, 3);
  }
  CategoryPanelCopies = new TCategoryPanel("Copies", panels);
  {
    auto* layout = new QGridLayout(CategoryPanelCopies->body());
    LabelNumberOfCopies = new QLabel("Copies", CategoryPanelCopies->body());
    SpinEditCopies = spinEdit(CategoryPanelCopies->body(), 1, 999999999, 1);
    // The limit applies to the line edit inside the spin box. The largest value, 999999999, has
    // nine digits, so ten characters cut off no valid number.
    SpinEditCopies->findChild<QLineEdit*>()->setMaxLength(10);
    CheckBoxCollate = new QCheckBox("Collate", CategoryPanelCopies->body());
    layout->addWidget(LabelNumberOfCopies, 0, 0);
    layout->addWidget(SpinEditCopies, 0, 1);
    layout->addWidget(CheckBoxCollate, 1, 0, 1, 2);
  }
  CategoryPanelOptions = new TCategoryPanel("Options", panels);
  {
    auto* layout = new QVBoxLayout(CategoryPanelOptions->body());
    ButtonSettingPrintPosition =
        new QPushButton("Adjust printing margin", CategoryPanelOptions->body());
    ButtonVersion = new QPushButton("Version", CategoryPanelOptions->body());
    ButtonOpenFile = new QPushButton("Open File", CategoryPanelOptions->body());
    layout->addWidget(ButtonSettingPrintPosition);
    layout->addWidget(ButtonVersion);
    layout->addWidget(ButtonOpenFile);
  }
  panelsLayout->addWidget(CategoryPanelPrinter);
  panelsLayout->addWidget(CategoryPanelPrintRange);
  panelsLayout->addWidget(CategoryPanelCopies);
  panelsLayout->addWidget(CategoryPanelOptions);
  panelsLayout->addStretch();
}

// Print and Cancel under the panels.
void TFormMain::createButtonPanel() {
  Panel1 = new QWidget(this);
  {
    auto* layout = new QHBoxLayout(Panel1);
    Button1 = new TActionButton(ActionPrint, Panel1);
    Button2 = new TActionButton(ActionCancel, Panel1);
    Button1->setMinimumHeight(32);
    Button2->setMinimumHeight(32);
    layout->addWidget(Button1);
    layout->addWidget(Button2);
  }
}

// The bar under the page: zoom and the page buttons around the page number.
void TFormMain::createPageBar() {
  bottomBar_ = new QWidget(this);
  SpeedButtonMinus = speedButton(bottomBar_, QStyle::SP_CustomBase, "-");
  SpeedButtonPlus = speedButton(bottomBar_, QStyle::SP_CustomBase, "+");
  SpeedButtonStartPage = speedButton(bottomBar_, QStyle::SP_MediaSkipBackward, "|<");
  // Go by the arrows and the click handlers, not by the names: SpeedButtonRightPage steps back one
  // page and SpeedButtonLeftPage steps forward.
  SpeedButtonRightPage = speedButton(bottomBar_, QStyle::SP_MediaSeekBackward, "<");
  SpeedButtonLeftPage = speedButton(bottomBar_, QStyle::SP_MediaSeekForward, ">");
  SpeedButtonEndPage = speedButton(bottomBar_, QStyle::SP_MediaSkipForward, ">|");
  LabelPage = new QLabel("Page", bottomBar_);
  EditNowPage = new QLineEdit(bottomBar_);
  EditNowPage->setFixedWidth(56);
  EditNowPage->setAlignment(Qt::AlignRight);
  LabelTotalPage = new QLabel("/ 9999", bottomBar_);
  LabelTotalPage->setMinimumWidth(48);
  // This box is hidden and in no layout, yet it holds the zoom in percent. The plus and minus
  // buttons change its value, and its valueChanged signal leads to resizeImage.
  SpinEditExpand = spinEdit(bottomBar_, 10, 3000, 100);
  SpinEditExpand->setVisible(false);
  {
    auto* layout = new QHBoxLayout(bottomBar_);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(SpeedButtonMinus);
    layout->addWidget(SpeedButtonPlus);
    layout->addStretch();
    layout->addWidget(SpeedButtonStartPage);
    layout->addWidget(SpeedButtonRightPage);
    layout->addWidget(LabelPage);
    layout->addWidget(EditNowPage);
    layout->addWidget(LabelTotalPage);
    layout->addWidget(SpeedButtonLeftPage);
    layout->addWidget(SpeedButtonEndPage);
    layout->addStretch();
  }
}

// Connects each control to its handler, run guarded: nothing it throws reaches Qt.
void TFormMain::connectControls() {
  // Wraps a member function as a slot without parameters. Signals that carry a value, such as the
  // spin box's new number, can still use it because Qt drops arguments that a slot does not take;
  // the handlers read the controls instead.
  auto run = [this](const char* where, void (TFormMain::*handler)()) {
    return [this, where, handler] { guarded(where, [&] { (this->*handler)(); }); };
  };
  connect(SpeedButtonStartPage, &QToolButton::clicked, this,
          run("SpeedButtonStartPageClick", &TFormMain::SpeedButtonStartPageClick));
  connect(SpeedButtonRightPage, &QToolButton::clicked, this,
          run("SpeedButtonRightPageClick", &TFormMain::SpeedButtonRightPageClick));
  connect(SpeedButtonLeftPage, &QToolButton::clicked, this,
          run("SpeedButtonLeftPageClick", &TFormMain::SpeedButtonLeftPageClick));
  connect(SpeedButtonEndPage, &QToolButton::clicked, this,
          run("SpeedButtonEndPageClick", &TFormMain::SpeedButtonEndPageClick));
  connect(EditNowPage, &QLineEdit::returnPressed, this,
          run("EditNowPageKeyPress", &TFormMain::EditNowPageKeyPress));
  connect(SpeedButtonPlus, &QToolButton::clicked, this,
          run("SpeedButtonPlusClick", &TFormMain::SpeedButtonPlusClick));
  connect(SpeedButtonMinus, &QToolButton::clicked, this,
          run("SpeedButtonMinusClick", &TFormMain::SpeedButtonMinusClick));
  connect(SpinEditExpand, &QSpinBox::valueChanged, this,
          run("SpinEditExpandChange", &TFormMain::resizeImage));
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so filling
  // the list in code does not switch the printer.
  connect(ComboBoxPrinter, &QComboBox::activated, this,
          run("ComboBoxPrinterChange", &TFormMain::ComboBoxPrinterChange));
  connect(ActionPrinterProperty, &QAction::triggered, this,
          run("ActionPrinterPropertyExecute", &TFormMain::ActionPrinterPropertyExecute));
  connect(ActionPrint, &QAction::triggered, this,
          run("ActionPrintExecute", &TFormMain::ActionPrintExecute));
  connect(ActionCancel, &QAction::triggered, this,
          run("ActionCancelExecute", &TFormMain::ActionCancelExecute));
  connect(ButtonOpenFile, &QPushButton::clicked, this,
          run("ButtonOpenFileClick", &TFormMain::ButtonOpenFileClick));
  connect(ButtonSettingPrintPosition, &QPushButton::clicked, this,
          run("ButtonSettingPrintPositionClick", &TFormMain::ButtonSettingPrintPositionClick));
  connect(ButtonVersion, &QPushButton::clicked, this,
          run("ButtonVersionClick", &TFormMain::ButtonVersionClick));
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // At the starting size of 780 by 490 the preview side is 780 - 300 = 480 wide. The scroll box is
  // then 454 high with the page bar below it, and the option panels are 438 high with the 52 pixel
  // button panel below them. The max calls keep sizes from going negative in a tiny window.
  const int w = width(), h = height(), left = std::max(0, w - kPanelWidth);
  ScrollBox1->setGeometry(0, 0, left, std::max(0, h - kPageBarHeight));
  bottomBar_->setGeometry(0, std::max(0, h - kPageBarHeight), left, kPageBarHeight);
  CategoryPanelGroup1->setGeometry(left, 0, kPanelWidth, std::max(0, h - kButtonPanelHeight));
  Panel1->setGeometry(left, std::max(0, h - kButtonPanelHeight), kPanelWidth, kButtonPanelHeight);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBox1 && event->type() == QEvent::Resize)
    guarded("ScrollBox1Resize", [this] { resizeImage(); });
  // The event is only observed: the base class returns false, so the scroll box still handles its
  // own resize.
  return QWidget::eventFilter(watched, event);
}

void TFormMain::FormCreate(Start start) {
  log.start("formMain.FormCreate.", "");
  isFirstFormShow = true;
  EditNowPage->clear();
  LabelTotalPage->clear();
  CategoryPanelOptions->setCollapsed(true);
  ComboBoxPrinter->setMinimumWidth(260);
  page = 0;
  isViewWidth = false;
  isViewHeight = false;
  isViewFull = true;
  isPrinting = false;
  // Only a command line start makes the book here; with Start::openBook it exists already, and
  // this window just shows it.
  if (start == Start::commandLine) addBook(printers_, *this);
  FormMain = this;
  Image1->setVisible(false);
  // Lays the components out before the window is first shown.
  QResizeEvent initial(size(), size());
  resizeEvent(&initial);

  // An open document needs neither the command line printer nor loading, so this branch fills the
  // controls and returns before both.
  if (start == Start::openBook) {
    initPrinterCombobox();
    if (book && book->vyr) {
      isLoadedDocument = true;
      ButtonOpenFile->setVisible(false);
      setPageCount(book->getPageCount());
    }
    log.fin("formMain.FormCreate.", "");
    return;
  }
  // Must run before the printer list is filled, because initPrinterCombobox takes the current
  // entry from printers_.GetIndex().
  selectCommandLinePrinter(printers_);
  initPrinterCombobox();

  // Without a path the window stays empty, with the Open File button as the way to load a
  // document.
  if (commandParams::documentPath.empty()) {
    log.fin("formMain.FormCreate.0.", "");
    return;
  }
  if (isFirstFormShow) {
    if (XMLDocument_main.loadFile(commandParams::documentPath,
                                  documentReadLimits(SettingsStore(), documentWorkLimit()))) {
      isLoadedDocument = true;
      log.saveDocumentFile(commandParams::documentPath);
      XMLDocument_mainAfterOpen();
    } else {
      // A constructor has no result to return, so the failure is left in this flag; no message is
      // shown from here.
      loadFailed = true;
      log.error("formMain.FormCreate.", "cannot load the document.", XMLDocument_main.parseError());
    }
  }
  log.fin("formMain.FormCreate.", "");
}

// Lists the printers in the order of printers_, so an entry's position equals the printer's index
// until SetFilteredPrinterNames replaces the list. If reading the names throws, the failure is
// logged and the window goes on with the names added so far.
void TFormMain::initPrinterCombobox() {
  log.start("printdialog_create", "");
  ComboBoxPrinter->clear();
  try {
    for (const std::string& name : printers_.PrinterNames())
      ComboBoxPrinter->addItem(QString::fromStdString(name));
    if (ComboBoxPrinter->count() > 0) {
      ComboBoxPrinter->setCurrentIndex(printers_.GetIndex());
      log.fin("printdialog_create", "");
    }
  } catch (const std::exception& e) {
    log.warn(className, "printers", e.what());
  }
}

void TFormMain::reportLoadFailure() {
  const std::string text =
      loadFailureText(commandParams::documentPath, XMLDocument_main.parseError());
  log.error("formMain.FormCreate.", "cannot load the document.", text);
  showMessage(text);
}

void TFormMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt can send a show event more than once in a window's life, so FormShow has to stand being
  // repeated.
  guarded("FormShow", [this] { FormShow(); });
}

void TFormMain::FormShow() {
  raise();
  activateWindow();
  // Lets waiting events run, so the window can appear before the printer filter is worked out.
  // Other handlers, a due timer tick among them, can run inside this call.
  QCoreApplication::processEvents();
  SetFilteredPrinterNames();
  setWindowTitle(QString::fromStdString("Tevrin " + commandParams::versionText + " (build.68901)"));
  isFirstFormShow = false;
}

void TFormMain::SetFilteredPrinterNames() {
  // A null result keeps the filter already held, so ComboBoxPrinterChange goes on using the
  // earlier one.
  if (auto filter = fillFilteredPrinters(book.get(), printers_, *ComboBoxPrinter))
    filter_ = std::move(filter);
}

void TFormMain::XMLDocument_mainAfterOpen() {
  log.start("formMain.open.", "");
  // One window opens one document: after a successful load the button to open another goes away.
  ButtonOpenFile->setVisible(false);
  // Opening the document can call back into this window, and FormCreate gets here while the
  // constructor is still running. The timer puts the opening off until the event loop is reached.
  TimerOpen.start();
  log.fin("formMain.open.", "");
}

void TFormMain::TimerOpenTimer() {
  // Stopped first, since a repeating timer could otherwise tick again and open the document twice
  // if the opening runs the event loop.
  TimerOpen.stop();
  if (book->openLoadedDocument(XMLDocument_main)) setPageCount(book->getPageCount());
}

void TFormMain::setPageCount(int count) {
  // An empty document gives the range 1 to 1, and the value 0 set below is then held at 1. With 12
  // pages the edits show 1 and 12.
  SpinEditPageFrom->setRange(1, std::max(1, count));
  SpinEditPageFrom->setValue(1);
  SpinEditPageTo->setRange(1, std::max(1, count));
  SpinEditPageTo->setValue(count);
}

void TFormMain::TimerCloseTimer() {
  TimerClose.stop();
  close();
  // A window that the next step has hidden closes without ending the event loop by itself.
  terminate();
}

void TFormMain::hideWindow() { hide(); }

void TFormMain::showPreview() {
  show();
  // The picture has to be visible before onPageChange runs, because centerImage counts it into the
  // canvas size only when it is.
  Image1->setVisible(true);
  LabelNowLoading->setVisible(false);
  book->changePage(1, [this] {
    log.check("book.onPageChanged.", "");
    onPageChange();
  });
  // Called directly as well, so the controls match the book whether or not changePage has run the
  // callback.
  onPageChange();
}

void TFormMain::terminate() {
  // quit only asks the event loop to end and the caller runs on; the flag tells endAsFailed that
  // the end is already under way.
  isTerminating = true;
  QCoreApplication::quit();
}

void TFormMain::endAsFailed(const std::string& text) {
  log.warn(className, "the preview ends as a failed run.", text);
  // A print run that failed has reported by itself, and one that has ended closes the window
  // already.
  if (isEndingAsFailed || isTerminating || isPrinting || TimerClose.isActive() ||
      cpuTimeCapEndedARun())
    return;
  // Set before the message, whose box runs its own event loop: a repaint that fails there would
  // otherwise come back in and show a second message.
  isEndingAsFailed = true;
  // The page hears of the end before the message waits for anyone.
  guarded("ActionNextPrintEnd", [] {
    if (book && book->vyr) book->ActionNextPrintEnd();
  });
  showMessage(text);
  close();
  terminate();
}

void TFormMain::processEvents() { QCoreApplication::processEvents(); }

void TFormMain::showMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text),
                  QMessageBox::Ok);
  // Text from a web page is never read as markup.
  box.setTextFormat(Qt::PlainText);
  // Waits for the user, but timers and paints go on being handled meanwhile, so callers must set
  // their state flags before they call this.
  box.exec();
}

// ---------------------------------------------------------------------------------------------
// Preview and navigation

void TFormMain::goToPage(int target) {
  // Targets arrive unchecked: the step buttons pass page - 1 or page + 1, and the start button
  // passes 0. The number is therefore read back from the book afterwards, as the target may not be
  // the page that is shown.
  book->changePage(target, [this] { onPageChange(); });
  page = book->fMetaPage;
  update();
}

void TFormMain::SpeedButtonStartPageClick() {
  log.check("formMain.MenuPageUpClick.", "");
  goToPage(0);
}

void TFormMain::SpeedButtonRightPageClick() {
  log.check("formMain.MenuPageUpClick.", "");
  goToPage(page - 1);
}

void TFormMain::SpeedButtonLeftPageClick() {
  log.check("formMain.ButtonLeftPageClick.", vstr(page));
  goToPage(page + 1);
}

void TFormMain::SpeedButtonEndPageClick() {
  log.check("formMain.ButtonEndPageClick.", vstr(page));
  goToPage(book->getPageCount());
}

void TFormMain::EditNowPageKeyPress() {
  // INT_MIN marks text that is no number, in which case the edit gets the current page number
  // back. Any other number goes to goToPage as typed.
  int target = strToIntDefault(EditNowPage->text().trimmed().toStdString(), INT_MIN);
  if (target == INT_MIN) {
    EditNowPage->setText(QString::number(page));
    return;
  }
  goToPage(target);
}

void TFormMain::onPageChange() {
  log.check("formMain.onPageChange.", vstr(page));
  page = book->fMetaPage;
  EditNowPage->setText(QString::number(page));
  const int count = book->getPageCount();
  LabelTotalPage->setText("/" + QString::number(count));
  if (count > 0) {
    ActionPrint->setEnabled(true);
  } else {
    ActionPrint->setEnabled(false);
    EditNowPage->setEnabled(false);
  }
  // Comes after the test of the page count so that it wins: a document with pages still gets no
  // Print button when its canPrint is false.
  if (book->vyr && !book->vyr->attr.canPrint) ActionPrint->setEnabled(false);
  resizeImage();
}

void TFormMain::resizeImage() {
  log.check("formMain.resizeImage.", "");
  // Layout and resize events arrive before any document is open, and without one there is no paper
  // ratio.
  if (!book) return;
  const double r = book->paperType().getPaperRatio();
  // Fit the whole page; a page too wide for the window fits its width.
  int h = ScrollBox1->height() - 15;
  // The ratio is width over height. In a box of 480 by 454 the height is 439, and a ratio of 0.7
  // gives a width of 307. With a ratio of 2 the width would be 878, more than a window width of
  // 780, so the width becomes 465 and the height 232.
  int w = floorToInt(h * r);
  if (w > width()) {
    w = ScrollBox1->width() - 15;
    if (r != 0) h = floorToInt(w / r);
  }
  const int zoom = SpinEditExpand->value();
  // Multiplying before dividing keeps the precision of the whole-number percent: 110 * 307 / 100
  // is 337, while dividing first would give 330. A box lower than 15 pixels yields a negative
  // height, which max turns into 0.
  Image1->resize(std::max(0, zoom * w / 100), std::max(0, zoom * h / 100));
  centerImage();
  writeImage();
}

void TFormMain::centerImage() {
  const int W = ScrollBox1->width(), H = ScrollBox1->height();
  // Whether a scroll bar shows is taken from the layout before this change; a visible one costs 20
  // pixels of the space to centre in.
  const int vertical = ScrollBox1->verticalScrollBar()->isVisible() ? 20 : 0;
  const int horizontal = ScrollBox1->horizontalScrollBar()->isVisible() ? 20 : 0;
  // Positions within the scrolled content: the scroll position is already taken off.
  const int x = (W - vertical - Image1->width()) / 2;
  const int y = (H - 40 - horizontal - Image1->height()) / 2;
  // Keeps a margin of at least 5 pixels. For a 307 by 439 picture in a 480 by 454 box, x is (480 -
  // 307) / 2 = 86, while y comes out at -12 and is raised to 5.
  Image1->move(x < 5 ? 5 : x, y < 5 ? 5 : y);
  const QSize view = ScrollBox1->viewport()->size();
  QSize content = view;
  // While the picture is hidden its size is left out, so that "Loading..." gets no scroll bars.
  // The test is relative to this window and so also works before the window itself is shown.
  if (Image1->isVisibleTo(this))
    content = content.expandedTo(
        QSize(Image1->x() + Image1->width() + 5, Image1->y() + Image1->height() + 5));
  canvas_->resize(content);
  LabelNowLoading->setGeometry(0, 0, view.width(), view.height());
}

void TFormMain::writeImage() {
  log.start("formMain.writeImage.", "");
  // A page number of 0 means that the book has no current page yet, so there is nothing to
  // repaint.
  if (!book || book->fMetaPage == 0) {
    log.fin("formMain.writeImage.skip1.", "");
    return;
  }
  if (!book->fMeta) {
    log.fin("formMain.writeImage.skip2.", "");
    return;
  }
  // The picture draws the page itself, at its size, when it paints.
  Image1->update();
  log.fin("formMain.writeImage.", "");
}

void TFormMain::SpeedButtonPlusClick() {
  // At 3000 the box clamps the next step, its value stays the same, and no rescaling follows.
  if (SpinEditExpand->value() < 3001) SpinEditExpand->setValue(SpinEditExpand->value() + 10);
}

void TFormMain::SpeedButtonMinusClick() {
  // The button stops at 50 percent although the box itself would accept values down to 10.
  if (SpinEditExpand->value() > 50) SpinEditExpand->setValue(SpinEditExpand->value() - 10);
}

void TFormMain::ComboBoxPrinterChange() {
  const int chosen = ComboBoxPrinter->currentIndex();
  // The index is -1 when the list is empty or nothing is chosen.
  if (chosen < 0) return;
  if (filter_ && !filter_->enableList().empty()) {
    // The n-th entry is the filter's n-th enabled printer, not the n-th installed one.
    filter_->selectPrinter(chosen);
  } else {
    // Without a filter, or with one that enables no printer, the position in the list is the index
    // of the installed printer.
    printers_.SetIndex(chosen);
    printers_.ApplySettings();
  }
  ReloadPrinterSetting();
}

void TFormMain::ReloadPrinterSetting() {
  log.trace("> ReloadPrinterSetting.", "");
  // Each GetInfo is paired with a ReleaseInfo, after which info must not be used. A printer
  // without a pDevMode has no settings to pass on and is skipped.
  TQvPrinterInfo info = printers_.GetInfo();
  if (info.pDevMode) printers_.Printer().spooler().documentProperties(info.Device, *info.pDevMode);
  printers_.ReleaseInfo(info);
  log.trace("< ReloadPrinterSetting.", "");
}

void TFormMain::ActionPrinterPropertyExecute() {
  // Selects the printer shown in the list first, so the properties dialog works on that one.
  ComboBoxPrinterChange();
  TFormPrinterProperties::execute(this, printers_);
}

void TFormMain::ActionPrintExecute() {
  log.trace(className, ">ActionPrintExecute.");
  if (isPrinting) {
    log.trace(className, "<ActionPrintExecute.DP.");
    return;
  }
  if (!book || !book->vyr) return;
  // Set before processEvents below, which can deliver another print request; the test at the top
  // then turns that one away.
  isPrinting = true;
  ActionPrint->setEnabled(false);
  ActionCancel->setEnabled(false);
  // Gives the disabled buttons a chance to be drawn before the print run takes over.
  QCoreApplication::processEvents();
  try {
    book->print(readPrintChoice({RadioButtonAll, RadioButtonSelection, SpinEditPageFrom,
                                 SpinEditPageTo, SpinEditCopies, CheckBoxCollate},
                                EditNowPage->text().toStdString(), className));
    log.check(className, "actionPrintExe.6");
    log.check(className, "actionPrintExe.7");
    // Started while isPrinting is still true, as in the failure branch below: endAsFailed then
    // finds one of the two in force and does not end the window a second time.
    TimerClose.start();
    log.check(className, "actionPrintExe.8");
  } catch (const std::exception& e) {
    log.error(className, "cannot print.", e.what());
    TimerClose.start();
  }
  ActionPrint->setEnabled(true);
  log.check(className, "actionPrintExe.9");
  ActionCancel->setEnabled(true);
  setEnabled(true);
  log.check(className, "actionPrintExe.10");
  isPrinting = false;
  // Reached after a logged print failure as well as after success, so the page hears of the end
  // either way.
  guarded("ActionNextPrintEnd", [] { book->ActionNextPrintEnd(); });
  log.trace(className, "<f.");
}

void TFormMain::ActionCancelExecute() {
  log.start("formMain.ClickCancel", "");
  // Guarded on its own so that the window closes and the program ends even if telling the page
  // throws.
  guarded("ActionNextCancelPrint", [] {
    if (book) book->ActionNextCancelPrint();
  });
  close();
  terminate();
  log.fin("formMain.ClickCancel", "");
}

void TFormMain::ButtonOpenFileClick() {
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  const std::string path = OpenDialog1->selectedFiles().front().toStdString();
  // Stored before loading because reportLoadFailure names the file from here.
  commandParams::documentPath = path;
  std::error_code ec;
  // Relative paths now start from the document's folder: opening /a/b/doc.xml makes it /a/b. The
  // error code form does not throw, and a failed change is ignored.
  std::filesystem::current_path(std::filesystem::path(path).parent_path(), ec);
  if (XMLDocument_main.loadFile(path, documentReadLimits(SettingsStore(), documentWorkLimit()))) {
    isLoadedDocument = true;
    log.saveDocumentFile(path);
    XMLDocument_mainAfterOpen();
    return;
  }
  // A file that cannot be loaded ends the viewer, as at start.
  reportLoadFailure();
  terminate();
}

void TFormMain::ButtonSettingPrintPositionClick() {
  // The dialog is modal and shared, so the values it keeps carry over between showings; without
  // one the button does nothing.
  if (FormAdjust) FormAdjust->exec();
}

void TFormMain::ButtonVersionClick() {
  if (FormInfo) FormInfo->exec();
}

void TFormMain::OpenPrintDialog() {
  // Uses the shared dialog if there is one and otherwise a temporary one that lives for this call.
  // Both block until closed, and the program then ends whatever the dialog's result was.
  if (FormPrintDialog) {
    FormPrintDialog->exec();
  } else {
    TFormPrintDialog dialog(printers_);
    dialog.exec();
  }
  terminate();
}

}  // namespace vy
