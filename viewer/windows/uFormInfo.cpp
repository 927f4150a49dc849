/*
 * Builds the fixed-size version dialog and shares the first one made through FormInfo; the
 * constructor's label text lasts only until FormCreate, called near its end, replaces it with
 * commandParams::versionText.
 */
#include "uFormInfo.h"

#include "uCommandParams.h"

namespace vy {

TFormInfo* FormInfo = nullptr;

TFormInfo::TFormInfo(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(this)), Button1(new QPushButton("OK", this)) {
  setWindowTitle("Version info");
  setFixedSize(357, 108);
  Label1->setText("Tevrin ver.3.xxxx");
  Label1->setGeometry(24, 20, 309, 24);
  Button1->setGeometry(141, 64, 75, 27);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  FormCreate();
  if (!FormInfo) FormInfo = this;
}

TFormInfo::~TFormInfo() {
  // Cleared only by the dialog that holds the pointer, so destroying a second one leaves it
  // intact.
  if (FormInfo == this) FormInfo = nullptr;
}

void TFormInfo::FormCreate() {
  Label1->setText(QString::fromStdString("Tevrin ver." + commandParams::versionText));
}

}  // namespace vy
