/*
 * Lets one pointer decide who answers a message box: the real modal Qt boxes while it is null,
 * otherwise the installed object, such as the scripted one that records and answers at once.
 */
#include "gui_components/utilities/message_box.h"

#include <QApplication>

namespace vaulder_gui {
namespace {

MessageBoxSeam* g_installed = nullptr;  // GUI thread only

}  // namespace

QMessageBox::StandardButton QtMessageBoxes::Show(QWidget* owner, const QString& title,
                                                 const QString& text, QMessageBox::Icon icon,
                                                 QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons,
                  owner != nullptr ? owner : QApplication::activeWindow());
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton ScriptedMessageBoxes::Show(QWidget*, const QString& title,
                                                       const QString& text, QMessageBox::Icon icon,
                                                       QMessageBox::StandardButtons buttons) {
  shown_.push_back({title, text, icon});
  if (!answers_.empty()) {
    const auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // With no answer queued, the lowest set bit wins. For Ok (0x400) and Cancel (0x400000), bit 10
  // is met before bit 22, so Ok is returned.
  for (int bit = 0; bit < 32; ++bit) {
    const auto button = static_cast<QMessageBox::StandardButton>(1u << bit);
    if (buttons.testFlag(button)) return button;
  }
  return QMessageBox::NoButton;
}

MessageBoxSeam& MessageBoxes() {
  // Built on the first call and kept, so the returned reference stays valid after a test removes
  // its own boxes.
  static QtMessageBoxes real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetMessageBoxes(MessageBoxSeam* boxes) { g_installed = boxes; }

}  // namespace vaulder_gui
