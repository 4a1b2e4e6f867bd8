// The main frame's user status (a request to the server, shown at once), its window title
// (which other running instances read to find each other) and the one-line status message
// with its copy in the log pane.
#include <QMenu>
#include <memory>
#include <utility>

#include "app/core/action.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"

namespace vaulder_app {

namespace {

struct StatusItem {
  int32_t command;
  const char* text;
};
constexpr StatusItem kStatusItems[] = {
    {kIdStatusOnline, "Online"},
    {kIdStatusBusy, "Busy"},
    {kIdStatusBeRightBack, "Be Right Back"},
    {kIdStatusAway, "Away"},
    {kIdStatusOnThePhone, "On The Phone"},
    {kIdStatusOutToLunch, "Out To Lunch"},
};

}  // namespace

void CMainFrame::OnStatusCommand(int32_t command) {
  AccessControl guard(&busy_);
  if (guard.WasSet() || locked_out_) return;
  if (central_ == nullptr || !central_->IsOnline(false) || waiting_for_server_) return;
  for (const StatusItem& item : kStatusItems) {
    if (item.command == command) ChangeUserStatus(item.text, true);
  }
}

void CMainFrame::ChangeUserStatus(const std::string& text, bool urgent) {
  if (central_ != nullptr) {
    // Only the newest status counts. One still waiting (the login's "Online" behind other
    // work, at the tail) would reach the server after this one, which goes to the head, and
    // undo it there while this frame shows the new one.
    central_->Queue().RemoveQueuedIf([](const Action& queued) {
      return queued.type == kActionChangeUserStatus && queued.group_id == 0 && !queued.login_check;
    });
    auto action = std::make_unique<Action>();
    action->type = kActionChangeUserStatus;
    action->status_text = text;
    action->progress_text = "Changing status...";
    action->completion_text = "User status change complete";
    // Urgent goes to the head of the queue.
    if (central_->EnqueueAction(std::move(action), !urgent)) central_->PostPumpActions();
  }
  SetStatusMenuChecks(text);
}

void CMainFrame::SetStatusMenuChecks(const std::string& text) {
  for (const StatusItem& item : kStatusItems) {
    CheckStatusItem(item.command, text == item.text);
  }
  previous_status_ = current_status_;
  current_status_ = text;
  // The connection pane shows the status while online.
  if (state_ == kOnline && !transaction_ && status_bar_ != nullptr) {
    status_bar_->SetConnectionState(CClientStatusBar::kOnline, QString::fromStdString(text));
  }
}

void CMainFrame::ShowStatusPopupMenu(const QPoint& point) {
  // The six statuses, checked as the status menu is; its bottom edge on the point.
  QMenu menu(this);
  for (const StatusItem& item : kStatusItems) {
    QAction* action = menu.addAction(item.text);
    action->setCheckable(true);
    action->setChecked(current_status_ == item.text);
    const int32_t command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { OnStatusCommand(command); });
  }
  menu.exec(QPoint(point.x(), point.y() - menu.sizeHint().height()));
}

void CMainFrame::SetWindowTitle(const std::string& user_name, const std::string& office_name) {
  setWindowTitle(QString::fromStdString(MakeWindowTitle(user_name, office_name)));
}

void CMainFrame::SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) {
  std::string shown = text;
  if (!text.empty()) {
    host_view_->LogPane().AddMessage(text.c_str(), lines.empty() ? nullptr : &lines);
    if (locked_out_ && text != "Lockout password incorrect") return;
  } else if (!lines.empty()) {
    host_view_->LogPane().AddMessage(nullptr, &lines);
    return;
  }
  status_bar_->SetPaneText(CClientStatusBar::kPaneMessage, QString::fromStdString(shown));
  status_bar_->SetPaneTip(CClientStatusBar::kPaneMessage, QString::fromStdString(shown));
}

void CMainFrame::SetStatusCountText(const std::string& text) {
  status_bar_->SetPaneText(CClientStatusBar::kPaneItemCount, QString::fromStdString(text));
  status_bar_->SetPaneTip(CClientStatusBar::kPaneItemCount, QString::fromStdString(text));
}

}  // namespace vaulder_app
