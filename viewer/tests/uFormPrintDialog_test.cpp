/*
 * Works the modal print dialog through its widgets and checks what reaches the fake spooler and
 * the fake service. Each test builds a WindowRig with printers and a document, colours the pages
 * and registers an OnModal handler that fills in the dialog and clicks a button. The handler must
 * be registered before runToEnd, because the dialog opens and closes inside that call. What was
 * printed is then read back as page colours, and the outcome as the URLs the service received.
 */
#include "uFormPrintDialog.h"

#include <gtest/gtest.h>

#include "support/WindowRig.h"
#include "uFormPrinterProperties.h"

namespace vy {
namespace {

using test::Blue;
using test::Green;
using test::Red;
using test::WindowRig;

// The two outcomes lead to different addresses, so the URL alone tells a finished print from a
// cancelled one.
const char* const events =
    "<event type=\"printend\" report=\"end.php\" to=\"next.html\"/>"
    "<event type=\"printcancel\" report=\"cancel.php\"/>";

// A document that prints by itself through the visible print dialog.
std::string dialogDocument(const std::string& children = {}) {
  // The extra children go before the pages. With colourPages the three pages print red, green and
  // blue in that order, which is how the tests recognise them.
  return std::string("<vyr auto-print=\"true\" paper-type=\"A4\">") + events +
         "<dialog visible=\"true\"/>" + children + "<page/><page/><page/></vyr>";
}

std::vector<FakeSpooler::Printer> threePrinters() {
  return {FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("beta"),
          FakeSpooler::samplePrinter("gamma")};
}

TEST(TFormPrintDialogTest, PrintsOnTheChosenPrinterWithItsRangeCopiesAndCollation) {
  WindowRig rig(threePrinters(), dialogDocument());
  rig.colourPages();
  bool mainShown = false;
  WindowRig::OnModal<TFormPrintDialog> act([&](TFormPrintDialog* d) {
    // Sampled while the dialog is open, since a check after the run could not tell whether the
    // main window had been showing behind it.
    mainShown = rig.main->isVisible();
    EXPECT_EQ(d->ComboBoxPrinter->count(), 3);
    EXPECT_EQ(d->ComboBoxPrinter->currentText(), "Alpha");
    d->ComboBoxPrinter->setCurrentIndex(2);
    // Qt sends activated only for a choice made by the user, so after setCurrentIndex the test
    // emits it by hand to reach the dialog's handler.
    emit d->ComboBoxPrinter->activated(2);
    d->RadioButtonPages->setChecked(true);
    d->SpinEditPageFrom->setValue(2);
    d->SpinEditPageTo->setValue(3);
    d->SpinEditCopies->setValue(2);
    d->CheckBoxCollate->setChecked(true);
    d->Button2->click();
  });
  EXPECT_TRUE(WindowRig::runToEnd());
  EXPECT_TRUE(act.done);
  EXPECT_FALSE(mainShown);
  ASSERT_EQ(rig.spooler->documents.size(), 1u);
  EXPECT_EQ(rig.spooler->documents[0].printer, "gamma");
  const std::string pdf =
      test::writeFile(rig.folder.path() + "/job.pdf", rig.spooler->documents[0].pdf);
  // Pages 2 to 3 twice, collated, come out as whole sets: green, blue, green, blue. Without
  // collation it would be green, green, blue, blue.
  EXPECT_EQ(test::pageColours(pdf), (std::vector<uint32_t>{Green, Blue, Green, Blue}));
  auto actions = rig.service.calls("action");
  ASSERT_EQ(actions.size(), 1u);
  // For a collated job the two copies are reported in collate and copy stays 1.
  EXPECT_EQ(actions[0].url, "http://host.example/app/next.html?copy=1&collate=2&from=2&to=3");
}

TEST(TFormPrintDialogTest, AFilteredDocumentOffersItsEnabledPrintersWithTheDefaultChosen) {
  // The filter removes Alpha and makes gamma the default. It does not name beta, which is still
  // offered, so two printers remain.
  WindowRig rig(threePrinters(),
                dialogDocument("<printerFilter><disable printer=\"Alpha\"/>"
                               "<enable printer=\"gamma\" default=\"true\"/></printerFilter>"));
  rig.colourPages();
  WindowRig::OnModal<TFormPrintDialog> act([&](TFormPrintDialog* d) {
    ASSERT_EQ(d->ComboBoxPrinter->count(), 2);
    EXPECT_EQ(d->ComboBoxPrinter->itemText(0), "beta");
    EXPECT_EQ(d->ComboBoxPrinter->currentText(), "gamma");
    // The viewer's own selection must agree with the combo box before any choice is made in the
    // dialog.
    EXPECT_EQ(rig.qv->PrinterNames()[rig.qv->GetIndex()], "gamma");
    d->RadioButtonSelection->setChecked(true);  // no page was ever shown: page 1
    d->Button2->click();
  });
  EXPECT_TRUE(WindowRig::runToEnd());
  ASSERT_EQ(rig.spooler->documents.size(), 1u);
  EXPECT_EQ(rig.spooler->documents[0].printer, "gamma");
  const std::string pdf =
      test::writeFile(rig.folder.path() + "/job.pdf", rig.spooler->documents[0].pdf);
  EXPECT_EQ(test::pageColours(pdf), (std::vector<uint32_t>{Red}));
}

TEST(TFormPrintDialogTest, CancelReportsTheCancelAndPrintsNothing) {
  WindowRig rig(threePrinters(), dialogDocument());
  rig.colourPages();
  WindowRig::OnModal<TFormPrintDialog> act([&](TFormPrintDialog* d) { d->Button3->click(); });
  EXPECT_TRUE(WindowRig::runToEnd());
  EXPECT_TRUE(rig.spooler->documents.empty());
  auto calls = rig.service.calls();
  ASSERT_FALSE(calls.empty());
  // The cancel report is the last request of the run, so no next step follows it.
  EXPECT_EQ(calls.back().url, "http://host.example/app/cancel.php?vyver=");
}

TEST(TFormPrintDialogTest, PropertiesChangeThePrintersSettingsOnlyWithOk) {
  // The button to press in the properties dialog, and the settings then expected in the printed
  // job.
  struct Case {
    bool ok;
    int16_t duplex, color, bin, quality;
    int16_t paper;
  };
  // Both rows make the same choices and differ only in the button. The OK row expects those
  // choices, with 4 for "Manual" and 300 for "300 x 300 dpi"; the Cancel row expects the settings
  // the printer had before.
  const Case cases[] = {
      {true, dm::DUP_VERTICAL, dm::COLOR_MONOCHROME, 4, 300, 9},
      {false, dm::DUP_SIMPLEX, dm::COLOR_COLOR, 7, 600, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok ? "OK" : "Cancel");
    WindowRig rig(threePrinters(), dialogDocument());
    rig.colourPages();
    // Without this flag the Cancel row would also pass if the properties dialog had not opened at
    // all.
    bool propertiesShown = false;
    // Has to be in place before the print dialog's handler clicks the properties button, as that
    // click does not return until this inner dialog closes.
    WindowRig::OnModal<TFormPrinterProperties> properties([&](TFormPrinterProperties* p) {
      propertiesShown = true;
      EXPECT_TRUE(p->windowTitle().startsWith("beta"));
      EXPECT_EQ(p->ComboBoxPaper->currentText(), "A4");
      p->ComboBoxDuplex->setCurrentIndex(p->ComboBoxDuplex->findData(int(dm::DUP_VERTICAL)));
      p->ComboBoxColor->setCurrentIndex(p->ComboBoxColor->findData(int(dm::COLOR_MONOCHROME)));
      p->ComboBoxBin->setCurrentIndex(p->ComboBoxBin->findText("Manual"));
      p->ComboBoxResolution->setCurrentIndex(p->ComboBoxResolution->findText("300 x 300 dpi"));
      // Deliberately differs from the document's A4, so that the paper check at the end can tell
      // which of the two won.
      p->ComboBoxPaper->setCurrentIndex(p->ComboBoxPaper->findText("A3"));
      (c.ok ? p->ButtonOK : p->ButtonCancel)->click();
    });
    WindowRig::OnModal<TFormPrintDialog> act([&](TFormPrintDialog* d) {
      d->ComboBoxPrinter->setCurrentIndex(1);
      emit d->ComboBoxPrinter->activated(1);
      // The properties dialog runs modally inside this one; printing follows once it is done.
      d->ButtonShowPrinterProperty->click();
      d->Button2->click();
    });
    EXPECT_TRUE(WindowRig::runToEnd());
    EXPECT_TRUE(propertiesShown);
    ASSERT_EQ(rig.spooler->documents.size(), 1u);
    const DevMode& printed = rig.spooler->documents[0].devMode;
    EXPECT_EQ(rig.spooler->documents[0].printer, "beta");
    EXPECT_EQ(printed.dmDuplex, c.duplex);
    EXPECT_EQ(printed.dmColor, c.color);
    EXPECT_EQ(printed.dmDefaultSource, c.bin);
    EXPECT_EQ(printed.dmPrintQuality, c.quality);
    // The print matches the document's paper whatever the properties chose.
    EXPECT_EQ(printed.dmPaperSize, c.paper);
  }
}

}  // namespace
}  // namespace vy
