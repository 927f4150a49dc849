#include "uFormMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "support/BookRig.h"

namespace vy {
namespace {

TEST(TFormMainTest, MessagesArePlainTextWithOneOkAndNoIcon) {
  test::qtApplication();
  test::BookRig rig;  // a fake spooler without printers, no document on the command line
  TFormMain form(*rig.qv);
  EXPECT_FALSE(form.isLoadedDocument);
  EXPECT_FALSE(form.TimerOpen.isActive());

  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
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
    test::BookRig rig({FakeSpooler::samplePrinter("Alpha"), FakeSpooler::samplePrinter("beta")},
                      {"/nonexistent/doc.xml", "-pn", wanted});
    TFormMain form(*rig.qv);
    EXPECT_TRUE(form.loadFailed);
    EXPECT_FALSE(form.TimerOpen.isActive());
    EXPECT_EQ(rig.qv->PrinterNames()[rig.qv->GetIndex()], selected);
    book.reset();
  }
}

}  // namespace
}  // namespace vy
