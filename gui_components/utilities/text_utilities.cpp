/*
 * Splits search text into words, checks the shape of mail addresses, recognises the help key and
 * lower-cases office names, without keeping any state.
 */
#include "gui_components/utilities/text_utilities.h"

#include <QKeyEvent>
#include <QString>

namespace vaulder_gui {

void ParseSearchString(std::string_view text, std::vector<std::string>& out) {
  std::string word;
  bool quoted = false;
  auto end_word = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  for (const char c : text) {
    if (c == '"' || c == '\'') {
      end_word();
      quoted = !quoted;
    } else if (!quoted && (c == ' ' || c == ',' || c == ';')) {
      end_word();
    } else {
      word.push_back(c);
    }
  }
  end_word();
}

bool IsValidEmailAddress(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const size_t dot = text.find('.', at);
  return dot != std::string_view::npos && dot >= at + 2 && dot != text.size() - 1;
}

bool IsPlainF1KeyDown(const QKeyEvent& event) {
  // The keypad modifier is not in the mask, so it does not matter.
  return event.type() == QEvent::KeyPress && event.key() == Qt::Key_F1 && !event.isAutoRepeat() &&
         (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

std::string OfficeNameShown(const std::string& name) {
  return QString::fromStdString(name).toLower().toStdString();
}

}  // namespace vaulder_gui
