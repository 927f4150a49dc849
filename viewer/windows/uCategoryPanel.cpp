#include "uCategoryPanel.h"

#include <QVBoxLayout>

namespace vy {

TCategoryPanel::TCategoryPanel(const QString& caption, QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), body_(new QWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_->setText(caption);
  header_->setCheckable(true);
  header_->setChecked(true);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setArrowType(Qt::DownArrow);
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header_->setAutoRaise(true);
  layout->addWidget(header_);
  layout->addWidget(body_);
  connect(header_, &QToolButton::toggled, this, [this](bool expanded) { setCollapsed(!expanded); });
}

void TCategoryPanel::setCollapsed(bool collapsed) {
  header_->setChecked(!collapsed);
  header_->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
  body_->setVisible(!collapsed);
}

}  // namespace vy
