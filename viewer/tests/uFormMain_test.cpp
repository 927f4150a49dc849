/*
 * Drives the main window as a user would, through its buttons, keys and controls, and checks the
 * widgets, the global book, the spooler's documents and the service's calls. The usual path is a
 * WindowRig whose window loads the document when it is made, then colour pages in place of real
 * rendering, then openPreview, which runs the event loop until page 1 shows. The colour pages have
 * to be set before that loop runs, since it draws the first page. Tests that build the form on a
 * BookRig reset the global book themselves, which WindowRig otherwise does. Whatever answers a
 * modal dialog is armed before the call that opens it, because that call does not return until the
 * dialog closes.
 */
#include "uFormMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

#include "support/BookRig.h"
#include "support/WindowRig.h"

namespace vy {
namespace {

using test::WindowRig;

// A document of these pages (page elements) with these root attributes.
std::string document(const std::string& root, const std::string& pages) {
  // Both texts go in as they stand, so `pages` may also carry event or printerFilter elements,
  // while `root` must not name paper-type again: XML forbids a repeated attribute.
  return "<vyr paper-type=\"A4\" " + root + ">" + pages + "</vyr>";
}

// Puts the process back in its folder at the end of the scope (the viewer changes it).
struct KeepFolder {
  // Taken when the object is made, so it has to be declared before anything in the scope changes
  // the folder.
  std::filesystem::path folder = std::filesystem::current_path();
  ~KeepFolder() { std::filesystem::current_path(folder); }
};

// Runs the open step until the preview shows page 1.
void openPreview(WindowRig& rig) {
  // An ASSERT in a helper leaves only the helper: if the preview has not come after 10 seconds,
  // the failure is recorded but the calling test goes on.
  ASSERT_TRUE(WindowRig::runUntil([&] { return rig.main->isVisible() && rig.main->page == 1; }));
}

TEST(TFormMainTest, MessagesArePlainTextWithOneOkAndNoIcon) {
  test::qtApplication();
  test::BookRig rig;  // a fake spooler without printers, no document on the command line
  TFormMain form(*rig.qv);
  EXPECT_FALSE(form.isLoadedDocument);
  EXPECT_FALSE(form.TimerOpen.isActive());

  QString text;
  // The start values here differ from the expected ones, so the checks fail if the timer's
  // function never reaches the box.
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
  // Scheduled before showMessage, which blocks in the box's own event loop; the timer fires inside
  // that loop. The properties are copied out because the box is closed by the time they are
  // checked.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    format = box->textFormat();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->accept();
  });
  form.showMessage("<b>Refused</b> & stopped");
  EXPECT_EQ(text.toStdString(), "<b>Refused</b> & stopped");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
  // The book goes while the form and the rig still stand, the same order as in WindowRig's
  // destructor.
  book.reset();
}

TEST(TFormMainTest, ThePnPrinterIsSelectedByItsExactName) {
  test::qtApplication();
  const std::pair<const char*, const char*> cases[] = {
      {"beta", "beta"},
      {"BETA", "Alpha"},  // differs only in case: the default stays
      {"gamma", "Alpha"},
  };
  for (const auto& [wanted, selected] : cases) {
    SCOPED_TRACE(wanted);
    // The document path does not exist, so the load fails and the open step is never started; the
    // printer must be chosen all the same.
    test::BookRig rig({FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("beta")},
                      {"/nonexistent/doc.xml", "-pn", wanted});
    TFormMain form(*rig.qv);
    EXPECT_TRUE(form.loadFailed);
    EXPECT_FALSE(form.TimerOpen.isActive());
    EXPECT_EQ(rig.qv->PrinterNames()[rig.qv->GetIndex()], selected);
    EXPECT_EQ(form.ComboBoxPrinter->currentText().toStdString(), selected);
    book.reset();
  }
}

TEST(TFormMainTest, StartedWithoutADocumentTheWindowIsEmpty) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha")});
  EXPECT_FALSE(rig.main->isLoadedDocument);
  rig.main->show();
  EXPECT_TRUE(rig.main->LabelNowLoading->isVisible());
  // isHidden asks only about the button itself, whereas isVisible would also depend on the widgets
  // around it.
  EXPECT_FALSE(rig.main->ButtonOpenFile->isHidden());
  EXPECT_FALSE(rig.main->Image1->isVisible());
  EXPECT_FALSE(rig.main->ActionPrint->isEnabled());
  EXPECT_TRUE(rig.main->CategoryPanelOptions->isCollapsed());
  EXPECT_EQ(rig.main->ComboBoxPrinter->currentText(), "Alpha");
}

TEST(TFormMainTest, ADocumentThatCannotBeLoadedIsShownInAMessage) {
  // The page element is never closed, so the text is not well-formed XML and loading fails.
  WindowRig rig({}, "<vyr><page></vyr>");
  EXPECT_TRUE(rig.main->loadFailed);
  EXPECT_FALSE(rig.main->TimerOpen.isActive());
  QString text;
  // Must exist before reportLoadFailure is called: its timer looks for the box every 10 ms, and
  // gets to run only in the event loop of that box.
  WindowRig::OnModal<QMessageBox> box([&](QMessageBox* b) {
    text = b->text();
    b->accept();
  });
  rig.main->reportLoadFailure();
  EXPECT_TRUE(box.done);
  EXPECT_TRUE(text.contains(QString::fromStdString(rig.documentPath))) << text.toStdString();
}

TEST(TFormMainTest, OpenFileLoadsADocumentIntoTheEmptyWindow) {
  // Declared before the rig and so destroyed after it: opening the file moves the process into the
  // rig's folder, and the old folder comes back last.
  KeepFolder keep;
  WindowRig rig({FakeSpooler::samplePrinter("Alpha")});
  rig.main->show();
  const std::string path =
      test::writeFile(rig.folder.path() + "/other.xml", document("", "<page/><page/>"));
  WindowRig::OnModal<QFileDialog> choose([&](QFileDialog* d) {
    // Typed into the dialog's file name box, as a user would.
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    // The name belongs to Qt's own file dialog; a native dialog would have no such child.
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  rig.main->ButtonOpenFile->click();
  EXPECT_TRUE(choose.done);
  EXPECT_TRUE(rig.main->ButtonOpenFile->isHidden());
  EXPECT_EQ(commandParams::documentPath, path);
  EXPECT_EQ(std::filesystem::current_path(), rig.folder.path());
  rig.colourPages();
  openPreview(rig);
  EXPECT_EQ(rig.main->LabelTotalPage->text(), "/2");
  EXPECT_TRUE(rig.main->Image1->isVisible());
  EXPECT_FALSE(rig.main->LabelNowLoading->isVisible());
}

TEST(TFormMainTest, TheTitleCarriesTheVersion) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-v", "4.0202"}, "Tevrin 4.0202 (build.68901)"},
      {{}, "Tevrin  (build.68901)"},  // no version: two blanks
  };
  for (const auto& [arguments, title] : cases) {
    SCOPED_TRACE(title);
    WindowRig rig({}, document("", "<page/>"), arguments);
    rig.colourPages();
    // The version joins the title only in the open step, which has not run yet.
    EXPECT_EQ(rig.main->windowTitle().toStdString(), "Tevrin");
    openPreview(rig);
    EXPECT_EQ(rig.main->windowTitle().toStdString(), title);
  }
}

TEST(TFormMainTest, PageButtonsAndThePageEditStayWithinTheDocument) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha")}, document("", "<page/><page/><page/>"));
  EXPECT_TRUE(rig.main->isLoadedDocument);
  EXPECT_FALSE(rig.main->isVisible());
  test::ColourPages& pages = rig.colourPages();
  openPreview(rig);
  TFormMain& form = *rig.main;
  EXPECT_EQ(form.EditNowPage->text(), "1");
  EXPECT_EQ(form.LabelTotalPage->text(), "/3");
  EXPECT_TRUE(form.ActionPrint->isEnabled());
  EXPECT_TRUE(form.ButtonOpenFile->isHidden());
  EXPECT_EQ(form.SpinEditPageTo->value(), 3);

  auto enter = [&](const char* text) {
    form.EditNowPage->setText(text);
    // Sent straight to the edit, so the test does not depend on which widget has the keyboard
    // focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.EditNowPage, &press);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int page;
  };
  // The steps share one window, each starting on the page where the one before ended, so their
  // order matters. The right button goes back and the left one forward.
  const Step steps[] = {
      {"previous on the first", [&] { form.SpeedButtonRightPage->click(); }, 1},
      {"last", [&] { form.SpeedButtonEndPage->click(); }, 3},
      {"next on the last", [&] { form.SpeedButtonLeftPage->click(); }, 3},
      {"previous", [&] { form.SpeedButtonRightPage->click(); }, 2},
      {"first", [&] { form.SpeedButtonStartPage->click(); }, 1},
      {"next", [&] { form.SpeedButtonLeftPage->click(); }, 2},
      {"typed 0", [&] { enter("0"); }, 1},
      {"typed 99", [&] { enter("99"); }, 3},
      {"typed 2", [&] { enter(" 2"); }, 2},
      {"typed text", [&] { enter("two"); }, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // The form, the book, the edit and the last rendering must agree. A step that stays on its
    // page does not prove a new rendering, as back() may be an earlier entry.
    EXPECT_EQ(form.page, step.page);
    EXPECT_EQ(book->fMetaPage, step.page);
    EXPECT_EQ(form.EditNowPage->text().toInt(), step.page);
    EXPECT_EQ(pages.rendered.back(), step.page);
  }
  EXPECT_EQ(form.EditNowPage->text(), "2");  // the typed text was put back
}

TEST(TFormMainTest, AnA4PageFitsItsBoxAndZooms) {
  WindowRig rig({}, document("", "<page/>"));
  rig.colourPages();
  openPreview(rig);
  TFormMain& form = *rig.main;
  // The preview box is the window's height less the bar of page buttons.
  form.resize(780, 490);
  // The first resize lets the layout settle, so that the difference in heights is the height of
  // the bar. Adding it to 427 gives the box exactly that height, whatever the bar measures in the
  // current style.
  form.resize(780, 427 + (form.height() - form.ScrollBox1->height()));
  ASSERT_EQ(form.ScrollBox1->height(), 427);
  // The page is 15 pixels lower than the box, 427 - 15 = 412, and 412 × 210 / 297 = 291.3 wide,
  // cut to 291.
  EXPECT_EQ(form.Image1->size(), QSize(291, 412));
  form.SpeedButtonPlusClick();
  EXPECT_EQ(form.SpinEditExpand->value(), 110);
  // 110 percent of 291 by 412 is 320.1 by 453.2, and the fractions are cut.
  EXPECT_EQ(form.Image1->size(), QSize(320, 453));
  for (int i = 0; i < 20; ++i) form.SpeedButtonMinus->click();
  EXPECT_EQ(form.SpinEditExpand->value(), 50);  // zoom out stops at 50
  EXPECT_EQ(form.Image1->size(), QSize(145, 206));
  // A zoomed page is centred while it fits and kept 5 pixels from the corner when it does not.
  EXPECT_GT(form.Image1->x(), 5);
  form.SpinEditExpand->setValue(400);
  EXPECT_EQ(form.Image1->pos(), QPoint(5, 5));
  // Four times the whole-pixel size: 4 × 291 = 1164. Scaling the uncut width of 291.3 would give
  // 1165, so the zoom has to start from the rounded size.
  EXPECT_EQ(form.Image1->size(), QSize(1164, 1648));
}

TEST(TFormMainTest, ADocumentThatMayNotBePrintedShowsWithPrintDisabled) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha")},
                document("print=\"false\"",
                         "<event type=\"printcancel\" report=\"cancel.php\"/><page/><page/>"));
  rig.colourPages();
  openPreview(rig);
  EXPECT_FALSE(rig.main->ActionPrint->isEnabled());
  EXPECT_FALSE(rig.main->Button1->isEnabled());
  EXPECT_TRUE(rig.main->Button2->isEnabled());
  // Cancelling still works where printing is barred: it hides the window and sends the cancel
  // report.
  rig.main->Button2->click();
  EXPECT_FALSE(rig.main->isVisible());
  auto calls = rig.service.calls();
  ASSERT_FALSE(calls.empty());
  // The relative report URL is resolved against the rig's -bu address; vyver is empty because no
  // -v was given.
  EXPECT_EQ(calls.back().url, "http://host.example/app/cancel.php?vyver=");
  EXPECT_TRUE(rig.spooler->documents.empty());
}

TEST(TFormMainTest, AutomaticPrintingNeverShowsAWindow) {
  // Counts every window that becomes visible.
  struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      // Child widgets get show events too, so only top-level ones are counted.
      if (event->type() == QEvent::Show && widget && widget->isWindow()) ++shown;
      // False passes the event on to its receiver, so counting does not alter what the viewer
      // does.
      return false;
    }
  } counter;
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"to a printer", {"-pn", "beta"}},
      {"to a PDF file", {"-pdf", "out.pdf"}},
  };
  for (const auto& [what, arguments] : cases) {
    SCOPED_TRACE(what);
    WindowRig rig({FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("beta")},
                  document("auto-print=\"true\"", "<page/><page/>"), arguments);
    rig.colourPages();
    // Declared after the rig and so destroyed first: the process is out of the temporary folder
    // before the rig goes.
    KeepFolder keep;
    // The PDF case names its file without a folder, so this decides where out.pdf lands and where
    // it is looked for below.
    std::filesystem::current_path(rig.folder.path());
    qApp->installEventFilter(&counter);
    // openPreview cannot serve here, as it waits for a visible window. This is true only if the
    // application ends by itself with code 0 within 20 seconds.
    EXPECT_TRUE(WindowRig::runToEnd());
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.shown, 0);
    EXPECT_EQ(book->getPageCount(), 2);
    if (arguments[0] == "-pn") {
      ASSERT_EQ(rig.spooler->documents.size(), 1u);
      EXPECT_EQ(rig.spooler->documents[0].printer, "beta");
    } else {
      EXPECT_TRUE(std::filesystem::exists(rig.folder.path() + "/out.pdf"));
    }
  }
}

TEST(TFormMainTest, TheComboBoxOfAFilteredDocumentChoosesAmongTheEnabledPrinters) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("beta"),
                 FakeSpooler::samplePrinter("gamma")},
                document("",
                         "<printerFilter><disable printer=\"beta\"/>"
                         "<enable printer=\"gamma\" default=\"true\"/></printerFilter><page/>"));
  rig.colourPages();
  openPreview(rig);
  QComboBox& combo = *rig.main->ComboBoxPrinter;
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), "Alpha");
  EXPECT_EQ(combo.itemText(1), "gamma");
  // The filter's default replaces the printer the window started with.
  EXPECT_EQ(combo.currentText(), "gamma");
  // Compared by name because positions differ: gamma is the combo's second item but the third of
  // the rig's printers.
  EXPECT_EQ(rig.qv->PrinterNames()[rig.qv->GetIndex()], "gamma");
  combo.setCurrentIndex(0);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it itself.
  emit combo.activated(0);
  EXPECT_EQ(rig.qv->PrinterNames()[rig.qv->GetIndex()], "Alpha");
}

TEST(TFormMainTest, PrintFromTheWindowTakesItsRangeCopiesAndCollation) {
  struct Case {
    const char* what;
    std::function<void(TFormMain&)> choose;
    std::vector<uint32_t> sheets;
  };
  using test::Blue;
  using test::Green;
  using test::Red;
  const Case cases[] = {
      {"the page on screen, twice",
       [](TFormMain& f) {
         // Moves on to page 2, so the page on screen is the green one.
         f.SpeedButtonLeftPage->click();
         f.RadioButtonSelection->setChecked(true);
         f.SpinEditCopies->setValue(2);
       },
       {Green, Green}},
      {"pages 2 to 3, collated",
       [](TFormMain& f) {
         f.RadioButtonPages->setChecked(true);
         // The end of the range is left alone: opening a document of three pages has already set
         // it to 3.
         f.SpinEditPageFrom->setValue(2);
         f.SpinEditCopies->setValue(2);
         f.CheckBoxCollate->setChecked(true);
       },
       {Green, Blue, Green, Blue}},
      {"all", [](TFormMain&) {}, {Red, Green, Blue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowRig rig({FakeSpooler::samplePrinter("Alpha")}, document("", "<page/><page/><page/>"));
    rig.colourPages();
    openPreview(rig);
    c.choose(*rig.main);
    rig.main->Button1->click();
    ASSERT_EQ(rig.spooler->documents.size(), 1u);
    const std::string pdf =
        test::writeFile(rig.folder.path() + "/job.pdf", rig.spooler->documents[0].pdf);
    // Each sheet is known by the colour at its centre, so the list checks the number, order and
    // repetition of the pages at once.
    EXPECT_EQ(test::pageColours(pdf), c.sheets);
    // The window closes once the print is done.
    EXPECT_TRUE(WindowRig::runUntil([&] { return !rig.main->isVisible(); }));
  }
}

// The pixels of a preview against the render tool's image of the same page at the same
// resolution. Both replay one recording: only anti-aliased edges may land up to half a pixel
// apart, so each preview pixel must lie within the colours of the tool's pixel and its eight
// neighbours.
void expectSamePicture(const QImage& preview, const QImage& tool, int dx = 0, int dy = 0) {
  // `dx` and `dy` are the place of the preview's corner in the tool's image; 0 fits a tool image
  // already cut to the same portion.
  int outside = 0, coloured = 0;
  for (int y = 0; y < preview.height(); ++y) {
    for (int x = 0; x < preview.width(); ++x) {
      const QRgb p = preview.pixel(x, y);
      if (p != qRgb(255, 255, 255)) ++coloured;
      // Starts the wrong way round so that the first neighbour sets both ends. If no neighbour
      // lies inside the tool's image, every value counts as outside, so an image that is too small
      // fails rather than passes.
      int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx) {
          if (nx + dx < 0 || ny + dy < 0 || nx + dx >= tool.width() || ny + dy >= tool.height())
            continue;
          const QRgb t = tool.pixel(nx + dx, ny + dy);
          const int c[3] = {qRed(t), qGreen(t), qBlue(t)};
          for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c[i]), hi[i] = std::max(hi[i], c[i]);
        }
      const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
      for (int i = 0; i < 3; ++i)
        if (v[i] < lo[i] - 2 || v[i] > hi[i] + 2) {
          // The break counts a pixel once, however many of its channels are off.
          ++outside;
          break;
        }
    }
  }
  EXPECT_EQ(outside, 0);
  // Two blank pictures would agree perfectly, so at least a twentieth of the preview must not be
  // white.
  EXPECT_GT(coloured, preview.width() * preview.height() / 20);  // the page is not blank
}

TEST(TFormMainTest, ThePreviewDrawsThePageAsTheRenderToolDoes) {
  const std::string page =
      "<page><svg width=\"210mm\" height=\"297mm\" viewBox=\"0 0 2100 2970\">"
      "<rect x=\"100\" y=\"100\" width=\"1900\" height=\"400\" fill=\"#3060c0\"/>"
      "<circle cx=\"1050\" cy=\"1400\" r=\"600\" fill=\"none\" stroke=\"#c02020\" "
      "stroke-width=\"40\"/>"
      "<path d=\"M200 2800 L1900 2200 L1900 2800 Z\" fill=\"#20a040\" stroke=\"black\" "
      "stroke-width=\"7\"/>"
      "<line x1=\"2090\" y1=\"2960\" x2=\"1500\" y2=\"2960\" stroke=\"black\" stroke-width=\"20\"/>"
      "</svg></page>";
  // No colour pages here: the document's own drawing has to be rendered for the comparison to mean
  // anything.
  WindowRig rig({}, document("", page));
  openPreview(rig);
  const std::string prefix = rig.folder.path() + "/tool";
  struct Case {
    // Both resolutions give whole pixels a millimetre, 2 at 50.8 and 15 at 381, so 210 by 297 mm
    // becomes 420 by 594 and 3150 by 4455 without rounding.
    double dpi;
    QSize size;     // A4 at that resolution
    QRect portion;  // of the picture, compared
  };
  // Only the thick line reaches the second portion. At 1.5 pixels a unit it is 30 pixels high and
  // runs from x = 2900 to 3135, about 7050 pixels, enough for the twentieth of 250 × 255 (3187)
  // that expectSamePicture asks for. Moving the line or the portion can break that.
  const Case cases[] = {
      {50.8, {420, 594}, {0, 0, 420, 594}},
      // Zoomed beyond 3000 pixels both ways: the far corner is drawn too, and sharp.
      {381, {3150, 4455}, {2900, 4200, 250, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    vy::testing::runTool({VY_RENDER_TOOL, rig.documentPath, "--png", prefix, "--dpi", vstr(c.dpi)});
    QImage tool(QString::fromStdString(prefix + "-1.png"));
    ASSERT_EQ(tool.size(), c.size);
    // Sized directly and not through the zoom control, so that the picture has exactly the tool's
    // size.
    rig.main->Image1->resize(c.size);
    QImage preview = rig.main->Image1->grab(c.portion).toImage();
    ASSERT_EQ(preview.size(), c.portion.size());
    expectSamePicture(preview, tool.copy(c.portion));
  }
}

}  // namespace
}  // namespace vy
