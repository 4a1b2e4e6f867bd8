// Gallery page of the shell's building blocks: the status bar in each state, the version
// notices, the balloon dismissal question, and the local state and secure-delete flush dialogs
// as they appear after their first second.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

#include "app/gallery/app_gallery.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/session/local_state_dialog.h"
#include "app/shell/session/secure_delete_flush_dialog.h"
#include "app/shell/tray/balloon_dismiss_dialog.h"
#include "app/testing/recording_engine_port.h"

namespace vaulder_app::gallery {
namespace {

// Puts the shell's small widgets into fixed states by calling their setters and saves each as a
// picture, with no server and no running operation behind them. The status bar is one object taken
// through a series of states, so each picture builds on the calls before it and their order
// matters. The version dialogs instead read their data from an engine port that returns prepared
// values, and the progress dialogs have their bars set by hand. ShellBlockShots runs the three
// groups and is what the gallery registers.
void StatusBarShots() {
  QMainWindow frame;
  frame.setWindowTitle("Vaulder");
  frame.setCentralWidget(new QTextEdit(&frame));
  auto* bar = new CClientStatusBar(&frame);
  // On failure only the status bar pictures are left out. The bar is already a child of the frame,
  // which deletes it.
  if (!bar->Create()) return;
  frame.setStatusBar(bar);
  frame.resize(960, 140);
  frame.show();

  bar->SetConnectionState(CClientStatusBar::kDisconnected, QString());
  Save(bar, "status_bar_disconnected.png");

  bar->SetConnectionState(CClientStatusBar::kOffline, QString());
  bar->SetPaneText(CClientStatusBar::kPaneItemCount, "12 documents");
  bar->SetSecureDeleteIdle();
  Save(bar, "status_bar_offline.png");

  bar->SetConnectionState(CClientStatusBar::kOnline, "Online");
  bar->SetPaneText(CClientStatusBar::kPaneMessage, "Synchronization complete");
  bar->SetPaneText(CClientStatusBar::kPaneItemCount, "248 documents");
  bar->SetByteCount(CClientStatusBar::kPaneBytesSent, 1520, true);
  bar->SetByteCount(CClientStatusBar::kPaneBytesReceived, 38211, true);
  Save(bar, "status_bar_online.png");

  // Still kOnline: only the text differs from the picture before.
  bar->SetConnectionState(CClientStatusBar::kOnline, "Busy");
  Save(bar, "status_bar_online_busy.png");

  bar->SetConnectionState(CClientStatusBar::kTransaction, QString());
  bar->SetPaneText(CClientStatusBar::kPaneMessage, "Uploading \"Budget 2027.xlsx\"...");
  bar->GaugeBar(CClientStatusBar::kGaugeSent)->setValue(620);
  bar->GaugeBar(CClientStatusBar::kGaugeBackground)->setValue(300);
  bar->SetSecureDeleteWorking();
  Save(bar, "status_bar_transaction_deleting.png");
  // Calls the timer handlers directly to move both animations on one step, so the second frame
  // does not depend on when a real timer fires.
  bar->OnTimer(CClientStatusBar::kTransactionTimer);
  bar->OnTimer(CClientStatusBar::kSecureDeleteTimer);
  Save(bar, "status_bar_transaction_deleting_second_frame.png");

  bar->SetConnectionState(CClientStatusBar::kOnline, "Online");
  bar->SetSecureDeleteError();
  Save(bar, "status_bar_secure_delete_error.png");
  // Taken last, so the frame shows the bar with the secure-delete error still set.
  Save(&frame, "status_bar_in_frame.png");
}

// An engine client that holds what the server sent about versions.
class FixedServerInformation final : public vaulder_app::testing::RecordingEnginePort {
 public:
  explicit FixedServerInformation(ServerVersionInformation information)
      : information_(std::move(information)) {}
  // Writes all six outputs from the stored values and returns true, so a dialog gets a complete
  // answer without a connection.
  bool get_server_information(int32_t& protocol, int32_t& minimum, int32_t& latest,
                              std::string& comment, std::string& link,
                              std::string& third) override {
    protocol = information_.protocol;
    minimum = information_.minimum_client_version;
    latest = information_.latest_client_version;
    comment = information_.comment;
    link = information_.update_link;
    third = information_.third_text;
    return true;
  }

 private:
  // Set once by the constructor, so repeated queries give the same answer.
  ServerVersionInformation information_;
};

void VersionNoticeShots() {
  // The minimum is 3.0.323 and the latest 3.1.12, so a client between the two is still accepted
  // but has an update to be told about.
  FixedServerInformation newer({15, MakeVersion(3, 0, 323), MakeVersion(3, 1, 12),
                                "Faster uploads and a new archive wizard.",
                                "https://updates.example.org/vaulder", ""});
  {
    UpdateVersionDialog dialog(newer, nullptr);
    dialog.show();
    Save(GrabScreen(&dialog, 0), "version_update_available.png");
  }
  // The latest version is -1 instead of a MakeVersion value: the unknown-latest case. Comment and
  // link are empty as well.
  FixedServerInformation refusing({16, MakeVersion(3, 1, 0), -1, "", "", ""});
  {
    InvalidVersionDialog dialog(nullptr, refusing);
    dialog.show();
    Save(GrabScreen(&dialog, 0), "version_invalid_unknown_latest.png");
  }
  {
    BalloonDismissDialog dialog(nullptr, "a new message has been received");
    dialog.show();
    Save(GrabScreen(&dialog, 0), "balloon_dismiss.png");
  }
}

// Shown directly, as they look once their first second is over.
void ProgressDialogShots() {
  {
    CLocalStateDialog dialog;
    dialog.SetTemplate(CLocalStateDialog::kStoreWorkFiles);
    // With a range of 0 to 1000 the value counts thousandths: 420 paints the bar at 42 percent.
    // Nothing advances it, so the picture stays the same from run to run.
    dialog.ProgressBar()->setRange(0, 1000);
    dialog.ProgressBar()->setValue(420);
    dialog.show();
    Save(GrabScreen(&dialog, 0), "local_state_store.png");
  }
  {
    CLocalStateDialog dialog;
    dialog.SetTemplate(CLocalStateDialog::kRestoreWorkFiles);
    dialog.ProgressBar()->setRange(0, 1000);
    dialog.ProgressBar()->setValue(750);
    // Hidden before show(), so the window first appears without the button.
    dialog.SkipButton()->hide();
    dialog.show();
    Save(GrabScreen(&dialog, 0), "local_state_restore.png");
  }
  // Both forms are built from the same values. For false the button is also hidden by hand below,
  // besides the flag given to the constructor.
  for (const bool skip : {true, false}) {
    CSecureDeleteFlushDialog dialog(skip, nullptr);
    dialog.ProgressBar()->setRange(0, 1000);
    dialog.ProgressBar()->setValue(380);
    dialog.Text()->setText("Securely deleting temporary files: 3 files remaining...");
    if (!skip) dialog.SkipButton()->hide();
    dialog.show();
    Save(GrabScreen(&dialog, 0),
         skip ? "secure_delete_flush_with_skip.png" : "secure_delete_flush.png");
  }
}

// The groups share no objects, so they can run in any order, and an early return from the first
// does not stop the others.
void ShellBlockShots() {
  StatusBarShots();
  VersionNoticeShots();
  ProgressDialogShots();
}

// Registers the page during static initialization; only the function's address is stored here, and
// no picture is taken yet.
const PageRegistration kShellBlocksPage("shell_blocks", &ShellBlockShots);

}  // namespace
}  // namespace vaulder_app::gallery
