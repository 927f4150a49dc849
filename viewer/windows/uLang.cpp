/*
 * Replaces the English captions of the viewer's windows with Japanese ones. It reaches the windows
 * through their global pointers, so they must exist before init is called; a window made later
 * keeps its English captions.
 */
#include "uLang.h"

#include "uCommandParams.h"
#include "uFormAdjust.h"
#include "uFormInfo.h"
#include "uFormMain.h"
#include "uFormPrintDialog.h"

namespace vy {

void CLang::init() {
  if (commandParams::isJapanese) toJa();
}

// Does not bring the English captions back once toJa has run, because the old texts are not kept.
void CLang::toEn() {}

void CLang::toJa() {
  // The captions are UTF-8 bytes in the source, and fromUtf8 decodes them independently of the
  // user's locale.
  auto ja = [](const char* text) { return QString::fromUtf8(text); };
  // Each window is captioned only if its global pointer is set, so a missing one is passed over.
  if (TFormAdjust* f = FormAdjust) {
    f->setWindowTitle(ja("印刷位置調整"));
    f->LabelPrinter->setText(ja("プリンタ"));
    f->LabelWidth->setText(ja("横幅"));
    f->LabelHeight->setText(ja("縦幅"));
    f->LabelRight->setText(ja("右に移動"));
    f->LabelDown->setText(ja("下に移動"));
    f->ButtonCancel->setText(ja("キャンセル"));
  }
  if (TFormInfo* f = FormInfo) f->setWindowTitle(ja("バージョン情報"));
  if (TFormMain* f = FormMain) {
    f->ActionCancel->setText(ja("キャンセル"));
    f->ActionPrint->setText(ja("印刷"));
    f->ActionPrinterProperty->setText(ja("プロパティ"));
    f->CategoryPanelPrinter->setCaption(ja("プリンタ"));
    f->CategoryPanelPrintRange->setCaption(ja("印刷範囲"));
    f->CategoryPanelCopies->setCaption(ja("コピー"));
    f->CategoryPanelOptions->setCaption(ja("オプション"));
    f->ButtonVersion->setText(ja("バージョン"));
    f->ButtonOpenFile->setText(ja("ファイルを開く"));
    f->RadioButtonAll->setText(ja("すべて"));
    f->RadioButtonPages->setText(ja("ページ指定"));
    f->RadioButtonSelection->setText(ja("現在のページ"));
    f->LabelNumberOfCopies->setText(ja("部数"));
    f->CheckBoxCollate->setText(ja("部単位"));
    f->LabelPage->setText(ja("ページ"));
    f->ButtonSettingPrintPosition->setText(ja("印刷位置設定"));
    f->LabelNowLoading->setText(ja("読み込み中..."));
  }
  // Print, Cancel and Properties get their captions on the actions rather than on the buttons.
  if (TFormPrintDialog* f = FormPrintDialog) {
    f->ActionPrint->setText(ja("印刷"));
    f->ActionCancel->setText(ja("中止"));
    f->ActionProperties->setText(ja("プロパティ"));
    f->GroupBoxCopies->setTitle(ja("コピー"));
    f->GroupBoxPrintRange->setTitle(ja("印刷範囲"));
    f->GroupBoxPrinter->setTitle(ja("プリンタ"));
    f->LabelName->setText(ja("名前"));
    f->LabelNumberOfCopies->setText(ja("部数"));
    f->LabelFrom->setText(ja("開始"));
    f->LabelTo->setText(ja("終了"));
    f->RadioButtonAll->setText(ja("全てのページ"));
    // This caption means "current page", where the English one says "Selection"; the main window
    // uses the same wording.
    f->RadioButtonSelection->setText(ja("現在のページ"));
    f->RadioButtonPages->setText(ja("ページ指定"));
    f->CheckBoxCollate->setText(ja("部単位でソート"));
  }
}

}  // namespace vy
