#include "uActionButton.h"

namespace vy {

void TActionButton::setAction(QAction* action) {
  action_ = action;
  if (!action) return;
  connect(action, &QAction::changed, this, [this] { follow(); });
  connect(this, &QPushButton::clicked, action, [action] { action->trigger(); });
  follow();
}

void TActionButton::follow() {
  setText(action_->text());
  setEnabled(action_->isEnabled());
}

}  // namespace vy
