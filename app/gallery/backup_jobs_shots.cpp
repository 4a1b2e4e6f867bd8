// Gallery page of the backup jobs: the job list in every state (running with its counts,
// never run, succeeded, some files failed, another machine's job, a schedule no rule can
// follow), the job wizard's two pages, the report of a job's runs and the details of a run.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/backup/backup_job_wiz_dlg.h"
#include "app/backup/backup_list_view.h"
#include "app/backup/backup_report_dlg.h"
#include "app/gallery/app_gallery.h"
#include "gui_components/shell_tree/shell_tree_ctrl.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

// Fills the backup windows with made-up jobs and runs and saves a picture of each state. The list,
// the wizard and the reports are built separately and share no state, so one can change without
// touching the others. In each part the data goes in first, then the window is shown and left to
// settle, and only then is it saved. The wizard also needs a real folder on disk, which lives only
// as long as the page function runs.
BackupJobRow Row(uint64_t id, const char* name, const char* status, const char* schedule,
                 int64_t last) {
  BackupJobRow row;
  row.id = id;
  row.name = name;
  row.local = true;
  row.status = status;
  row.schedule = schedule;
  row.time_shown = last;
  return row;
}

void ListShot() {
  const int64_t last = 1765792800;
  QWidget host;
  host.resize(1180, 230);
  CBackupView view(&host);
  view.resize(1180, 230);
  CBackupListView& list = *view.List();
  list.InitializeList();
  // Starts as an ordinary finished row; the running flag and the counts then show 3 of 10 files
  // and 1.5 of 4 MiB, which is 37.5 percent, after 65 minutes, long enough to need an hour and a
  // minute part.
  BackupJobRow running = Row(1, "Project files", "Success", "Run Daily at 22:00:00", last);
  running.running = true;
  running.position = 3;
  running.files = 10;
  running.completed_size = 1536 * 1024;
  running.total_size = 4096 * 1024;
  running.elapsed_minutes = 65;
  list.SetJobRow(running);
  list.SetJobRow(Row(2, "Contracts", "Never Run", "Run Once at 12/20/25 14:30:00", 0));
  list.SetJobRow(
      Row(3, "Mail archive", "Success", "Run Monthly on the 15th of the month at 02:00:00", last));
  list.SetJobRow(
      Row(4, "Photos", "Error: Some files failed", "Run Weekly on Monday at 07:45:00", last));
  BackupJobRow remote =
      Row(5, "Laptop documents", "Error: All files failed", "Run Daily at 10:00:00", last);
  // Row marks each job as local, so the other machine's job has to be changed before it is handed
  // to the list.
  remote.local = false;
  list.SetJobRow(remote);
  list.SetJobRow(Row(6, "Imported job", "Error: Unknown error", "Invalid schedule", 0));
  list.SetJobRow(Row(7, "Quick copy", "Error: Run time limit exceeded", "Expired: Run Now", last));
  list.Redisplay();
  host.show();
  Settle();
  Save(&host, "backup_jobs_list.png");
}

void WizardShots(const QString& root) {
  VaulderBackupJob job;
  VaulderBackupJobMetadata metadata;
  BackupJobWizParams params;
  params.NewJob = true;
  params.JobNames = {"Photos"};
  // The wizard gets plain pointers to these two locals, so they are declared before it and outlive
  // it.
  params.job = &job;
  params.metadata = &metadata;
  vaulder_gui::ShellRoots roots;
  roots.computer = {{root, QStringLiteral("Files")}};
  roots.home = root;
  CBackupJobWizDlg wizard(params, roots);
  wizard.move(80, 80);
  wizard.show();
  wizard.FilesPage()->Tree()->SetCheckedPaths({root + QStringLiteral("/Projects")}, {});
  Settle();
  Save(GrabScreen(&wizard, 8), "backup_jobs_wizard_files.png");
  wizard.next();
  wizard.SchedulePage()->NameEdit()->setText(QStringLiteral("Project files"));
  // A click, unlike setChecked, also emits the button's clicked signal, as a user's choice would.
  wizard.SchedulePage()->Kind(RunWeekly)->click();
  wizard.SchedulePage()->WeekDay()->setCurrentIndex(1);
  Settle();
  Save(GrabScreen(&wizard, 8), "backup_jobs_wizard_schedule.png");
  vaulder_gui::ScriptedMessageBoxes boxes;
  // The answer is queued before reject so that a question about leaving the wizard does not wait
  // for a user.
  boxes.SetNextAnswer(QMessageBox::Yes);
  vaulder_gui::SetMessageBoxes(&boxes);
  wizard.reject();
  // The boxes are a local object, so the global pointer to them must be cleared before they go out
  // of scope.
  vaulder_gui::SetMessageBoxes(nullptr);
}

void ReportShots() {
  BackupReportParams params;
  params.Name = "Photos";
  const int64_t day = 86400;
  const int64_t start = 1765792800;
  for (int run = 0; run < 3; ++run) {
    auto report = std::make_unique<VaulderBackupJobRunReport>();
    // Runs start a day apart. Run 0 succeeds after 60 seconds, run 1 also ends as a success but
    // with two failed files, and run 2 fails as a whole after an hour.
    const int64_t at = start + run * day;
    report->ReportJobStart(at);
    report->ReportFileSuccess("/home/ann/Photos/2025/harbour.jpg", run + 2, at + 20);
    report->ReportFileSuccess("/home/ann/Photos/2025/lighthouse.jpg", run + 2, at + 41);
    if (run == 1) report->ReportFileFailure("/home/ann/Photos/2025/album.db", 1, at + 43);
    if (run == 1) report->ReportFileFailure("/home/ann/Photos/old/missing.png", 2, at + 44);
    if (run == 2) {
      report->ReportJobFailure(9, at + 3600);
    } else {
      report->ReportJobSuccess(at + 60);
    }
    params.Reports.push_back(std::move(report));
  }
  CBackupReportDlg dialog(params);
  dialog.move(80, 80);
  dialog.show();
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
  Settle();
  Save(GrabScreen(&dialog, 8), "backup_jobs_report.png");
  // Index 1 is the run with the two failed files, which gives the details dialog something to
  // list.
  params.SelectedReport = 1;
  CBackupReportDetailsDlg details(params);
  details.move(120, 120);
  details.show();
  Settle();
  Save(GrabScreen(&details, 8), "backup_jobs_report_details.png");
  details.accept();
  dialog.accept();
}

void BackupJobsShots() {
  ListShot();
  QTemporaryDir folder;
  // Without a temporary folder only the wizard pictures are skipped; the report needs no files.
  if (folder.isValid()) {
    QDir(folder.path()).mkpath(QStringLiteral("Projects/Harbour"));
    QDir(folder.path()).mkpath(QStringLiteral("Photos"));
    QFile file(folder.filePath(QStringLiteral("Projects/plan.txt")));
    if (file.open(QIODevice::WriteOnly)) file.write("plan");
    WizardShots(folder.path());
  }
  ReportShots();
}

const PageRegistration kBackupJobsPage("backup_jobs", &BackupJobsShots);

}  // namespace
}  // namespace vaulder_app::gallery
