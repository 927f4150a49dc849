#pragma once
// One panel of a panel group: a header with the caption that collapses and expands the panel,
// and a body that holds the panel's controls.

#include <QString>
#include <QToolButton>
#include <QWidget>

namespace vy {

class TCategoryPanel : public QWidget {
 public:
  TCategoryPanel(const QString& caption, QWidget* parent);

  QString caption() const { return header_->text(); }
  void setCaption(const QString& caption) { header_->setText(caption); }
  bool isCollapsed() const { return !body_->isVisibleTo(this); }
  void setCollapsed(bool collapsed);
  // Where the panel's controls go.
  QWidget* body() const { return body_; }
  QToolButton* header() const { return header_; }

 private:
  QToolButton* header_;
  QWidget* body_;
};

}  // namespace vy
