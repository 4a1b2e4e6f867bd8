/*
 * Keeps the fixed facts about each warning kind in one constant table and reads text from Qt
 * resources. The title setter fetches its row through the range-checked lookup, so a bad kind
 * stops before the table is indexed. The resource reader knows nothing of kinds: it takes a number
 * and a type, such as a row's text number.
 */
#include "gui_components/warnings/warning_kinds.h"

#include <QFile>
#include <QWidget>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

namespace vaulder_gui {
namespace {

using enum WarningShowFlag;

// Indexed directly by WarningKind, so the row order must follow the enum: kind 11 gives the Key
// Trust row with text 155. Only kUserOption rows carry a label; the others hold nullptr.
constexpr WarningKindInfo kKinds[kWarningKindCount] = {
    {"Vaulder - Edit Warning", 64, kUserOption, "Show Edit Warning"},
    {"Vaulder - View Warning", 104, kUserOption, "Show View Warning"},
    {"Vaulder - Import Warning", 66, kUserOption, "Show Import Warning"},
    {"Vaulder - Export Warning", 65, kUserOption, "Show Export Warning"},
    {"Vaulder - Work Warning", 159, kUserOption, "Show Work Warning"},
    {"Vaulder - Secure Delete Warning", 67, kUserOption, "Show Secure Delete Warning"},
    {"Vaulder - Trust List Warning", 70, kAlways, nullptr},
    {"Vaulder - Key Generation Warning", 71, kAlways, nullptr},
    {"Vaulder - Key Recovery Warning", 226, kAlways, nullptr},
    {"Vaulder - Account Recovery Threshold Warning", 231, kAlways, nullptr},
    {"Vaulder - Database Path Warning", 152, kNone, nullptr},
    {"Vaulder - Key Trust Warning", 155, kUserOption, "Show Key Trust Level Warning"},
    {"Vaulder - Remember Password Warning", 162, kNone, nullptr},
    {"Vaulder - Email Warning", 216, kUserOption, "Show Email Warning"},
    {"Vaulder - Password Read Me", 63, kNone, nullptr},
    {"Vaulder - Password Reset Read Me", 225, kNone, nullptr},
    {"Vaulder - Account Recovery Read Me", 59, kNone, nullptr},
    {"Vaulder - Login Warning", 405, kLoginWarning, nullptr},
};

}  // namespace

const WarningKindInfo& WarningKindOf(int kind, const char* caller) {
  if (kind < 0 || kind >= kWarningKindCount) VAULDER_FATAL(caller);
  return kKinds[kind];
}

void SetWindowTitleText(QWidget* dialog, int kind) {
  dialog->setWindowTitle(QString::fromUtf8(WarningKindOf(kind, "SetWindowTitleText").title));
}

std::string LoadRTF(int id, const char* type) {
  const QString folder = QString::fromLatin1(type).toLower();
  // Both %1 markers take the lower-cased type and %2 the number, so 64 with "RTF" gives
  // :/vaulder/rtf/64.rtf.
  QFile resource(QStringLiteral(":/vaulder/%1/%2.%1").arg(folder).arg(id));
  if (!resource.exists()) {
    vaulder::WriteLogLine("LoadRTF: FindResource failed");
    VAULDER_FATAL("LoadRTF");
  }
  if (!resource.open(QIODevice::ReadOnly)) {
    vaulder::WriteLogLine("LoadRTF: LoadResource failed");
    VAULDER_FATAL("LoadRTF");
  }
  const QByteArray bytes = resource.readAll();
  // The explicit size keeps any zero bytes inside the resource.
  return std::string(bytes.constData(), bytes.size());
}

}  // namespace vaulder_gui
