// Answers the modal boxes the Qt host shows, in order, as a user would: a
// timer looks for the active modal widget and presses one of its buttons,
// presses Escape, or closes the window. What each box showed is kept.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class FWbox_answerer {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QString> buttons;  // in their order on the box
    QString default_button;
  };
  using Action = std::function<void(QWidget*)>;

  FWbox_answerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }

  // Presses a standard button, a button by its text, Escape, or the close box.
  static Action press(QMessageBox::StandardButton b) {
    return [b](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(b)->click();
    };
  }
  static Action press_text(QString text) {
    return [text](QWidget* w) {
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == text) return b->click();
    };
  }
  static Action press_key(int key) {
    return [key](QWidget* w) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
    };
  }
  static Action close_box() {
    return [](QWidget* w) { w->close(); };
  }

  void then(Action a) { actions_.push_back(std::move(a)); }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->property("fw_answered").toBool() || actions_.empty()) return;
    w->setProperty("fw_answered", true);
    Seen s;
    s.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      s.text = box->text();
      s.icon = box->icon();
      for (QAbstractButton* b : box->buttons()) s.buttons.push_back(b->text());
      if (box->defaultButton()) s.default_button = box->defaultButton()->text();
    }
    seen_.push_back(s);
    Action a = std::move(actions_.front());
    actions_.pop_front();
    a(w);
  }
  QTimer timer_;
  std::deque<Action> actions_;
  std::vector<Seen> seen_;
};
