// Gallery page of the backup jobs in the program's frame against the in-process test server:
// the job list chosen in the filter tree, the menu bar's Backup menu, the list with menu 56
// open over a job's row, and the report of that job's run opened from the menu's View Report,
// with the details of the run. The jobs are made through New Backup Job and its wizard. Built
// when the test server is.
#ifdef VAULDER_GALLERY_TEST_SERVER
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWizard>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/backup/backup_interface.h"
#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_list_view.h"
#include "app/backup/backup_report_dlg.h"
#include "app/core/internal_command.h"
#include "app/gallery/app_gallery.h"
#include "app/gallery/frame_page_support.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "testing/server/client_records.h"

namespace vaulder_app::gallery {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

// New Backup Job through the frame's command route, its wizard answered with `folder`, `name`
// and `kind`.
void MakeJob(CMainFrame& frame, const fs::path& folder, const char* name, int kind) {
  QTimer answer;
  bool answered = false;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* wizard = dynamic_cast<CBackupJobWizDlg*>(QApplication::activeModalWidget());
    if (wizard == nullptr || answered) return;
    answered = true;
    wizard->FilesPage()->Tree()->SetCheckedPaths({QString::fromStdString(folder.string())}, {});
    wizard->next();
    wizard->SchedulePage()->NameEdit()->setText(name);
    wizard->SchedulePage()->Kind(kind)->click();
    wizard->button(QWizard::FinishButton)->click();
  });
  answer.start(10);
  frame.Commands()->OnCommand(kIdNewBackupJob, false);
  answer.stop();
}

bool Idle(CMainFrame& frame) {
  return frame.Central()->Queue().IsEmpty() && !frame.IsWaitingForServer();
}

void BackupFrameShots() {
  LoggedInFramePage page("backup_frame", &vaulder::test_server::use_client_records, 0,
                         QSize(1100, 560));
  const fs::path& root = page.Root();
  for (const char* file : {"Contracts/lease.txt", "Contracts/2025/supply.txt",
                           "Contracts/2025/service.txt", "Photos/harbour.jpg"}) {
    fs::create_directories((root / "home" / file).parent_path());
    std::ofstream(root / "home" / file) << "content of " << file;
  }
  CMainFrame& frame = page.Frame();
  ProgramFrame& program = page.Program();
  if (!page.LogIn() || program.Backup() == nullptr) return;
  ShellBackupArea* backup = program.Backup();
  frame.Central()->SetFilter(kBackupJobsFilter);
  // A job that runs as it is made, and one that waits for its day.
  MakeJob(frame, root / "home" / "Contracts", "Contracts", RunNow);
  static_cast<void>(QTest::qWaitFor(
      [&] {
        CBackupListView* list = backup->List();
        return Idle(frame) && list->RowCount() == 1 &&
               list->List()->Cells().GetItemText(0, kBackupStatus) == "Success";
      },
      kWaitMs));
  MakeJob(frame, root / "home" / "Photos", "Photos", RunWeekly);
  static_cast<void>(
      QTest::qWaitFor([&] { return Idle(frame) && backup->List()->RowCount() == 2; }, kWaitMs));
  vaulder_gui::CCipherListCtrl& list = *backup->List()->List();
  const QRect row = list.visualRect(list.Cells().index(0, 0));
  list.selectionModel()->clearSelection();
  list.setCurrentIndex(list.Cells().index(0, 0));
  // The menu bar's Backup menu, with its items' states for the selected job.
  for (QAction* entry : frame.menuBar()->actions()) {
    QMenu* popup = entry->menu();
    if (popup == nullptr || FrameMenus::FindAction(popup, kIdNewBackupJob) == nullptr) continue;
    const QRect item = frame.menuBar()->actionGeometry(entry);
    popup->popup(frame.menuBar()->mapToGlobal(item.bottomLeft()));
    Settle();
    Save(GrabScreen(&frame, 8), "backup_frame_backup_menu.png");
    popup->hide();
    Settle();
  }
  // Menu 56 as a right click on the first row opens it. The window manager-less screen
  // leaves no window active once the menu bar's popup is gone, and an inactive
  // application closes its popups.
  frame.activateWindow();
  static_cast<void>(QTest::qWaitForWindowActive(&frame, 5000));
  const QPoint at = row.center() + QPoint(-row.width() / 4, 0);
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
  QApplication::sendEvent(list.viewport(), &request);
  Settle();
  Save(GrabScreen(&frame, 8), "backup_frame_menu56.png");
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QAction* view = menu != nullptr ? FrameMenus::FindAction(menu, kIdViewBackupReport) : nullptr;
  if (view != nullptr) {
    // View Report from the menu: the report of the job's run, then the run's details.
    bool report_shot = false;
    bool details_shot = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* details = dynamic_cast<CBackupReportDetailsDlg*>(modal)) {
        static_cast<void>(QTest::qWaitForWindowExposed(details, 5000));
        details->raise();
        Settle();
        Save(GrabScreen(details, 8), "backup_frame_report_details.png");
        details_shot = true;
        details->Button(2)->click();
      } else if (auto* report = dynamic_cast<CBackupReportDlg*>(modal)) {
        if (details_shot) {
          report->Button(2)->click();
          return;
        }
        if (report_shot || report->List()->topLevelItem(0) == nullptr) return;
        report_shot = true;
        report->List()->setCurrentItem(report->List()->topLevelItem(0));
        static_cast<void>(QTest::qWaitForWindowExposed(report, 5000));
        report->raise();
        Settle();
        Save(GrabScreen(report, 8), "backup_frame_report.png");
        QTimer::singleShot(0, report->Button(1555), &QAbstractButton::click);
      }
    });
    answer.start(50);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(view).center());
    answer.stop();
  } else if (menu != nullptr) {
    menu->close();
  }
}

const PageRegistration kBackupFramePage("backup_frame", &BackupFrameShots);

}  // namespace
}  // namespace vaulder_app::gallery

#endif  // VAULDER_GALLERY_TEST_SERVER
