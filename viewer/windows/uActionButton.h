#pragma once
// A push button that runs an action: it shows the action's caption and is enabled with it, so
// that changing the action's caption or state changes every button that runs it.

#include <QAction>
#include <QPushButton>

namespace vy {

class TActionButton : public QPushButton {
 public:
  explicit TActionButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  TActionButton(QAction* action, QWidget* parent) : QPushButton(parent) { setAction(action); }
  void setAction(QAction* action);
  QAction* action() const { return action_; }

 private:
  void follow();

  QAction* action_ = nullptr;
};

}  // namespace vy
