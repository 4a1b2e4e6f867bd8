// Gallery page of the archive wizard: the file list with a chosen name, the phrase typed
// twice, the wait page during the save and after it; and the two backgrounds the client puts
// in every archive for the archive program's windows.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/backup/archive_resources.h"
#include "app/backup/archive_wizard.h"
#include "app/gallery/app_gallery.h"
#include "app/testing/recording_archive_documents.h"
#include "app/testing/recording_engine_port.h"
#include "gui_components/testing/scripted_file_dialogs.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

void ArchiveWizardShots() {
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  std::vector<std::string> files;
  for (const char* name : {"Board minutes 2027-03.doc", "Budget 2027.xlsx", "Site plan.pdf"}) {
    QFile file(folder.filePath(QString::fromUtf8(name)));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray(20000, 'x'));
    files.push_back(file.fileName().toStdString());
  }
  testing::RecordingEnginePort port;
  testing::RecordingArchiveDocuments documents(&port, "ann.smith");
  vaulder_gui::ScriptedFileDialogs dialogs;
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetFileDialogs(&dialogs);
  vaulder_gui::SetMessageBoxes(&boxes);
  dialogs.SetNextAnswer(QStringList{folder.filePath(QStringLiteral("Board minutes"))});

  ArchiveParameters parameters;
  parameters.documents = &documents;
  parameters.files = files;
  {
    CArchiveWizard wizard(parameters);
    wizard.move(80, 80);
    wizard.show();
    Settle();
    Save(GrabScreen(&wizard, 8), "archive_wizard_file_list.png");
    wizard.next();
    wizard.PasswordPage()->PhraseEdit()->SetSecureText(ObfuscatedString("seven stars"));
    wizard.PasswordPage()->ConfirmEdit()->SetSecureText(ObfuscatedString("seven stars"));
    Settle();
    Save(GrabScreen(&wizard, 8), "archive_wizard_password.png");
    // 600 ms into the save; the key derivation's cap of 1,000,000 rounds may have ended it.
    wizard.next();
    QTest::qWait(600);
    Settle();
    Save(GrabScreen(&wizard, 8), "archive_wizard_wait.png");
    if (!QTest::qWaitFor([&] { return wizard.WaitPage()->isComplete(); }, 60000)) {
      qWarning("archive wizard: the save did not finish within a minute");
    }
    Settle();
    Save(GrabScreen(&wizard, 8), "archive_wizard_finished.png");
  }
  Save(DrawArchiveBackground(kArchiveMainBackground), "archive_background_main.png");
  Save(DrawArchiveBackground(kArchivePasswordBackground), "archive_background_password.png");
  vaulder_gui::SetMessageBoxes(nullptr);
  vaulder_gui::SetFileDialogs(nullptr);
}

const PageRegistration kArchiveWizardPage("archive_wizard", &ArchiveWizardShots);

}  // namespace
}  // namespace vaulder_app::gallery
