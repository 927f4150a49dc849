#include "uFormAdjust.h"

#include <gtest/gtest.h>

#include "support/WindowRig.h"

namespace vy {
namespace {

using test::WindowRig;

TEST(TFormAdjustTest, ShowsAndSavesThePrinterItShows) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("hidden", true),
                 FakeSpooler::samplePrinter("beta")},
                "", {});
  CPrinterSettings stored("beta");
  stored.settingRight = 2.5;
  stored.settingWidth = 98;
  stored.saveSettings();
  // The dialog made at start shows the current printer, never adjusted, with its defaults.
  TFormAdjust dialog(*rig.qv);
  QComboBox& combo = *dialog.ComboBoxPrinter;
  ASSERT_EQ(combo.count(), 3);  // hidden printers included
  EXPECT_EQ(combo.currentText(), "Alpha");
  EXPECT_EQ(dialog.EditWidth->text(), "100");
  EXPECT_EQ(dialog.EditHeight->text(), "100");
  EXPECT_EQ(dialog.EditRight->text(), "0");
  EXPECT_EQ(dialog.EditDown->text(), "0");

  // Choosing another printer shows its values; OK saves to it; a text that is not a number
  // keeps the stored value.
  combo.setCurrentIndex(2);
  emit combo.activated(2);
  EXPECT_EQ(dialog.EditRight->text(), "2.5");
  EXPECT_EQ(dialog.EditWidth->text(), "98");
  dialog.EditDown->setText("1.25");
  dialog.EditHeight->setText("1,5");
  dialog.EditRight->setText("abc");
  dialog.ButtonOK->click();
  CPrinterSettings beta("beta");
  EXPECT_EQ(beta.settingRight, 2.5);
  EXPECT_EQ(beta.settingDown, 1.25);
  EXPECT_EQ(beta.settingWidth, 98);
  EXPECT_EQ(beta.settingHeight, 100);
  EXPECT_EQ(CPrinterSettings("Alpha").settingWidth, 100);

  // Cancel keeps the texts for the next showing without saving them.
  dialog.EditWidth->setText("50");
  dialog.ButtonCancel->click();
  EXPECT_EQ(dialog.EditWidth->text(), "50");
  EXPECT_EQ(CPrinterSettings("beta").settingWidth, 98);
}

TEST(TFormAdjustTest, TheMainWindowShowsItModally) {
  WindowRig rig({FakeSpooler::samplePrinter("Alpha")});
  rig.main->show();
  WindowRig::OnModal<TFormAdjust> act([](TFormAdjust* d) { d->ButtonCancel->click(); });
  rig.main->ButtonSettingPrintPosition->click();
  EXPECT_TRUE(act.done);
}

}  // namespace
}  // namespace vy
