/*
 * Checks that the captions of the main window, print dialog, adjustment window and version window
 * follow the -ln switch. Each row builds a fresh WindowRig with its own arguments, because the
 * language comes from the command line, and then compares the captions with the Japanese or
 * English text.
 */
#include "uLang.h"

#include <gtest/gtest.h>

#include "support/WindowRig.h"

namespace vy {
namespace {

using test::WindowRig;

TEST(CLangTest, CaptionsInTheLanguageOfTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    bool japanese;
  };
  // Japanese is the result without a switch as well as with "ja". The value is case-sensitive:
  // "JA" gives English.
  const Case cases[] = {
      {{}, true}, {{"-ln", "ja"}, true}, {{"-ln", "en"}, false}, {{"-ln", "JA"}, false}};
  for (const Case& c : cases) {
    // The language is the second argument, which the row without a switch does not have.
    SCOPED_TRACE(c.arguments.empty() ? "no -ln" : c.arguments[1]);
    // The switch follows the document's name on the command line.
    WindowRig rig({}, "<vyr><page/></vyr>", c.arguments);
    auto text = [&](const char* ja, const char* en) {
      return QString::fromUtf8(c.japanese ? ja : en);
    };
    const TFormMain& m = *rig.main;
    EXPECT_EQ(m.Button1->text(), text("印刷", "Print"));
    EXPECT_EQ(m.Button2->text(), text("キャンセル", "Cancel"));
    EXPECT_EQ(m.ButtonPrinterProperty->text(), text("プロパティ", "Properties"));
    EXPECT_EQ(m.CategoryPanelPrintRange->caption(), text("印刷範囲", "Print Range"));
    EXPECT_EQ(m.CategoryPanelOptions->caption(), text("オプション", "Options"));
    EXPECT_EQ(m.RadioButtonAll->text(), text("すべて", "All"));
    EXPECT_EQ(m.CheckBoxCollate->text(), text("部単位", "Collate"));
    EXPECT_EQ(m.ButtonSettingPrintPosition->text(), text("印刷位置設定", "Adjust printing margin"));
    EXPECT_EQ(m.LabelNowLoading->text(), text("読み込み中...", "Loading..."));
    const TFormPrintDialog& d = *rig.dialog;
    EXPECT_EQ(d.Button2->text(), text("印刷", "Print"));
    // The print dialog has wordings of its own: the main window's Cancel and All buttons carry
    // other Japanese texts, so captions cannot be shared between the two windows' checks.
    EXPECT_EQ(d.Button3->text(), text("中止", "Cancel"));
    EXPECT_EQ(d.RadioButtonAll->text(), text("全てのページ", "All"));
    EXPECT_EQ(d.GroupBoxPrintRange->title(), text("印刷範囲", "Print range"));
    EXPECT_EQ(d.CheckBoxCollate->text(), text("部単位でソート", "Collate"));
    EXPECT_EQ(rig.adjust->windowTitle(), text("印刷位置調整", "Adjusting position"));
    EXPECT_EQ(rig.adjust->ButtonCancel->text(), text("キャンセル", "Cancel"));
    EXPECT_EQ(rig.adjust->LabelDown->text(), text("下に移動", "Down"));
    EXPECT_EQ(rig.info->windowTitle(), text("バージョン情報", "Version info"));
    // Outside the table: the same in both languages.
    EXPECT_EQ(rig.adjust->ButtonOK->text(), "OK");
    EXPECT_EQ(rig.adjust->Label7->text(), "mm");
    EXPECT_EQ(rig.info->Button1->text(), "OK");
  }
}

}  // namespace
}  // namespace vy
