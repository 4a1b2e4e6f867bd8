/*
 * Lets the login-time checks work on the main frame without knowing its class. DoLoginTimeChecks
 * wraps the frame in an adapter, hands that to a runner made for this one call, and afterwards
 * carries what the pass produced back into the frame. Adapter and runner live on the stack, so
 * nothing of a pass remains for the next one except what was put into the frame.
 */
#include "app/shell/frame_login_checks.h"

#include <QApplication>
#include <QMessageBox>
#include <string>
#include <utility>

#include "app/shell/session/login_time_checks.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

// The checks' view of the frame.
class FrameSide final : public LoginCheckFrame {
 public:
  explicit FrameSide(CMainFrame& frame) : frame_(frame) {}
  COfficeOptions* GetCachedOfficeOptions() override { return frame_.GetCachedOfficeOptions(); }
  const ClearBuffer* GetCachedOfficeOptionsSignature() override {
    return &frame_.GetOfficeOptionsSignature();
  }
  int32_t GetSecurityOfficerLevel() override { return frame_.GetSecurityOfficerLevel(); }
  void ShowErrorMessage(const std::string& text) override {
    vaulder_gui::MessageBoxes().Show(&frame_, QStringLiteral("Vaulder"),
                                     QString::fromStdString(text), QMessageBox::Critical,
                                     QMessageBox::Ok);
  }
  void Disconnect(bool close_after) override { frame_.Disconnect(close_after); }
  void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
  void EndWaitCursor() override { QApplication::restoreOverrideCursor(); }

 private:
  CMainFrame& frame_;
};

}  // namespace

bool FrameLoginChecks::DoLoginTimeChecks(CMainFrame& frame) {
  // Without a central interface there is nothing to check against; the runner takes it by
  // reference, so null has to stop here.
  if (frame.Central() == nullptr) return false;
  FrameSide side(frame);
  LoginCheckRunner runner(frame.Engine(), prompts_, side, *frame.Central());
  const bool result = runner.Run();
  // The actions are moved over whatever Run returned, since they would be destroyed with the
  // runner.
  for (std::unique_ptr<Action>& action : runner.TakeDeferredActions()) {
    frame.DeferredActions().push_back(std::move(action));
  }
  if (result && runner.IsLoginWorkComplete()) frame.SetLoginWorkComplete(true);
  return result;
}

}  // namespace vaulder_app
