/*
 * Takes an export from the choice of a target to the hand-over of a finished copy. The dialog
 * turns window titles into rows and leaves the picked instance's socket path for its caller, which
 * can pass it to the send. The send runs its steps strictly in order: ask, make a folder, write
 * the copy, ask again, hand over the path, discard. The steps come in as functions, two of them
 * supplied here over sockets. An unset step ends the send as a failure, except that an unset
 * message or discard is just skipped.
 */
#include "app/shell/inter_office/inter_office_export.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/main_frame_rules.h"
#include "app/shell/session/off_gui_thread.h"
#include "engine/base/log.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

InterOfficeExportSteps SocketExportSteps() {
  // The target is another process: the GUI thread paints and serves this instance's own socket
  // while the answer is awaited elsewhere.
  InterOfficeExportSteps steps;
  steps.ask_accept = [](const std::string& target) {
    bool accepts = false;
    // The work writes to a local through a reference, so this relies on RunOffGuiThread returning
    // only after the work has run. The hand-over below depends on the same.
    RunOffGuiThread([&] { accepts = AskInterOfficeAccept(target); });
    return accepts;
  };
  steps.hand_over = [](const std::string& target, const std::vector<uint8_t>& data) {
    bool taken = false;
    RunOffGuiThread([&] { taken = SendInterOfficeHandOver(target, data); });
    return taken;
  };
  return steps;
}

// The zero counts as part of the data: the folder "/tmp/a" has 6 characters and gives 7 bytes.
std::vector<uint8_t> HandOverData(const std::string& folder) {
  std::vector<uint8_t> data(folder.begin(), folder.end());
  data.push_back(0);
  return data;
}

bool SendInterOfficeExport(const std::string& target, int32_t mode,
                           const InterOfficeExportSteps& steps) {
  const auto busy = [&steps] {
    if (steps.tell) steps.tell(kInterOfficeBusyText);
  };
  // Asked before anything is written, so a busy target costs no copy and puts no plain files on
  // disk.
  if (!steps.ask_accept || !steps.ask_accept(target)) {
    busy();
    return false;
  }
  const std::string folder = steps.make_temp_subdir ? steps.make_temp_subdir() : std::string();
  if (folder.empty()) {
    vaulder::WriteLogLine("SendInterOfficeExport: no temporary folder for the copy");
    return false;
  }
  // Starts false, so a write_copy that returns without setting it counts as an incomplete copy.
  bool complete = false;
  // An aborted or incomplete copy stays for the removal of temporary files at the session's
  // end, as nothing was handed over.
  if (!steps.write_copy || steps.write_copy(mode, folder, complete) || !complete) return false;
  bool taken = false;
  // Writing the copy can take long enough for the answer to change, so the first yes is not relied
  // on. The function needs no second check for being set, as the first question has already
  // returned if it was not.
  if (!steps.ask_accept(target)) {
    busy();
  } else if (!steps.hand_over || !steps.hand_over(target, HandOverData(folder))) {
    // A failed hand-over is told with the same text as a busy target, and still goes on to the
    // discard below.
    busy();
  } else {
    taken = true;
  }
  // The plain version files never outlive the send: after a hand-over the target has moved
  // them, otherwise they go now.
  if (steps.discard_folder) steps.discard_folder(folder);
  return taken;
}

CInterOfficeDialog::CInterOfficeDialog(const std::vector<InterOfficeInstance>& instances,
                                       QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      list_(new QListWidget(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("Vaulder - Export to Office"));
  list_->setObjectName(QStringLiteral("1244"));
  ok_->setObjectName(QStringLiteral("1"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  help->setObjectName(QStringLiteral("57670"));
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  auto* text = new QLabel(
      QStringLiteral(
          "The currently selected documents or folder will be exported to the selected account."),
      this);
  text->setWordWrap(true);
  const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  for (const InterOfficeInstance& instance : instances) {
    std::string user;
    std::string office;
    if (!ParseWindowTitle(instance.title, user, office)) continue;
    auto* row = new QListWidgetItem(
        icon, QString::fromStdString(FormatUserOfficeTitle(user, office)), list_);
    // The size before the push is this row's index in rows_, which holds only the instances shown.
    // Of three instances whose second title does not parse, the third is stored under 1, not 2.
    row->setData(Qt::UserRole, static_cast<int>(rows_.size()));
    rows_.push_back(instance);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(360, 260);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnOk(); });
}

void CInterOfficeDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  list_->setFocus();
}

void CInterOfficeDialog::OnOk() {
  const QListWidgetItem* row = list_->currentItem();
  // A row can be current without being selected, as when the list merely has the keyboard focus,
  // so both are checked.
  if (row == nullptr || !row->isSelected()) {
    vaulder_gui::ShowBalloonTip(list_, QStringLiteral("Invalid Account"),
                                QStringLiteral("Please select an account to export to"), this,
                                style()->standardIcon(QStyle::SP_MessageBoxWarning));
    return;
  }
  // Set before done() ends the modal loop, so that Target() is ready when RunModal returns 1.
  target_ = rows_.at(static_cast<size_t>(row->data(Qt::UserRole).toInt())).path;
  done(1);
}

}  // namespace vaulder_app
