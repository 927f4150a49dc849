#pragma once
// The version dialog: the product name and the version the service passed with "-v".

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace vy {

class TFormInfo : public QDialog {
 public:
  explicit TFormInfo(QWidget* parent = nullptr);
  ~TFormInfo() override;

  QLabel* Label1;
  QPushButton* Button1;

 private:
  void FormCreate();
};

// The version dialog of the process.
extern TFormInfo* FormInfo;

}  // namespace vy
