// Gallery page of the create wizard: each page in each mode (the names page of a new document,
// of one and of several imported files, of a directory, of detected work files and of an
// inter-office copy; the folder page of a new folder) and the share page of a new document and
// of a new folder, over an office of four users in two sections, a name balloon included.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/documents/create/create_wiz_dlg.h"
#include "app/gallery/app_gallery.h"
#include "app/records/create_wiz_params.h"
#include "app/testing/create_wiz_fixture.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

struct Shot {
  int32_t mode;
  const char* file;
  std::vector<std::string> files;
  const char* name;
  bool share;  // the share page too
};

void CreateWizardShots() {
  QTemporaryDir folder;
  if (!folder.isValid()) return;
  testing::CreateWizFixture fixture(folder.path().toStdString() + "/");
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  const Shot shots[] = {
      {kCreateWizNewDocument, "create_wizard_new_document", {}, "Quarterly plan.odt", true},
      {kCreateWizNewFolder, "create_wizard_new_folder", {}, "x.x", true},
      {kCreateWizImportDocuments,
       "create_wizard_import_one",
       {"/home/ann/Budget 2027.xlsx"},
       "Budget 2027.xlsx",
       false},
      {kCreateWizImportDocuments,
       "create_wizard_import_several",
       {"/home/ann/a.doc", "/home/ann/b.doc"},
       "",
       false},
      {kCreateWizImportDirectory, "create_wizard_import_directory", {}, "", false},
      {kCreateWizImportDetected, "create_wizard_detected", {"/w/report.doc"}, "", false},
      {kCreateWizInterOfficeCopy, "create_wizard_inter_office", {}, "", false},
  };
  for (const Shot& shot : shots) {
    CreateWizParams choices;
    choices.name = shot.name;
    // A new folder must not exist yet.
    choices.folder_path = shot.mode == kCreateWizNewFolder
                              ? std::vector<std::string>{"Projects", "Plans"}
                              : std::vector<std::string>{"Projects", "2026"};
    choices.share_list.set_permissions("user03", 0x1F3);
    choices.share_list.set_permissions("user04", 0x1);
    std::vector<std::string> files = shot.files;
    CreateWizDlgParams params = fixture.Params(shot.mode, choices, files);
    params.templates_folder = folder.path().toStdString();
    CCreateWizDlg wizard(params, nullptr);
    wizard.move(80, 80);
    wizard.resize(640, 600);
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    Settle();
    Save(GrabScreen(&wizard, 8), (std::string(shot.file) + "_names.png").c_str());
    if (shot.mode == kCreateWizNewDocument) {
      // The empty-name balloon over the names page.
      wizard.NamesPage()->name->setText(QString());
      wizard.NamesPage()->validatePage();
      Settle();
      Save(GrabScreen(&wizard, 8), (std::string(shot.file) + "_name_balloon.png").c_str());
      vaulder_gui::CloseBalloons();
      wizard.NamesPage()->name->setText(QString::fromUtf8(shot.name));
    }
    if (shot.share) {
      wizard.next();
      Settle();
      Save(GrabScreen(&wizard, 8), (std::string(shot.file) + "_share.png").c_str());
    }
    wizard.done(vaulder_gui::kPopupKilled);
  }
  vaulder_gui::SetMessageBoxes(nullptr);
}

const PageRegistration kCreateWizardPage("create_wizard", &CreateWizardShots);

}  // namespace
}  // namespace vaulder_app::gallery
