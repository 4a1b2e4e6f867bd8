// The create wizard offscreen in each mode: the controls each mode shows, checks and enables;
// the name and folder balloons; the extension question (a.doc to a.txt asks, to a.DOC not);
// closing with the window's close button (Alt+F4) asking first; the share page's users tree,
// trust level and folder users; the permission menu and the share group's "Confirm and Add"
// changing the list Finish hands back; key signing on demand on Finish, whose cancel keeps the page
// and drops only a signature list the page made; mode 0's new file from a template.
#include "app/documents/create/create_wiz_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/records/create_wiz_params.h"
#include "app/testing/create_wiz_fixture.h"
#include "app/testing/recording_prompt_seam.h"
#include "app/testing/users_fixtures.h"
#include "app/users/users_tree_ctrl.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/resize/screen_fit.h"
#include "gui_components/testing/balloon_probe.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder_gui::CBalloonHelp;

// Reads the whole file in binary, so the bytes compare exactly. A file that cannot be opened gives
// an empty string, the same answer as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test fills `choices_`, `files_` and `root_` first, then calls Open, which builds the record
// from them and shows the wizard. The wizard keeps a reference to `params_` and writes its results
// through it, so tests read them back from `choices_`, `files_` and `params_`.
class CreateWizDlgTest : public ::testing::Test {
 protected:
  // `fixture_` is built from the path of `dir_`, so `dir_` must stay declared before it. The
  // message boxes and the popup registry are set globally, before any wizard exists that could use
  // them.
  CreateWizDlgTest() : fixture_(dir_.path().string() + "/") {
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // A templates folder of the test's own: with an empty `templates_folder` mode 0 would look in
    // the Templates folder of whoever runs the test.
    templates_ = (dir_.path() / "Templates").string();
    std::filesystem::create_directories(templates_);
  }
  ~CreateWizDlgTest() override {
    // The wizard goes first, while the registry and the scripted boxes are still installed. Left
    // to the member destructors, it would be destroyed only after both had been taken away.
    wizard_.reset();
    vaulder_gui::CloseBalloons();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // `scrolling`: the pages scroll, as on a screen too small for the wizard.
  CCreateWizDlg& Open(int32_t mode, bool scrolling = false) {
    // Replaces the whole record, which a wizard still open would be holding by reference. Tests
    // that open several wizards therefore reset `wizard_` before the next call.
    params_ = fixture_.Params(mode, choices_, files_);
    params_.templates_folder = templates_;
    // An empty `root_` leaves the root path that the fixture put in the record, so a directory
    // import can be opened without choosing one.
    if (mode == kCreateWizImportDirectory && !root_.empty()) params_.root_path = root_;
    wizard_ = std::make_unique<CCreateWizDlg>(params_, nullptr);
    if (scrolling) EXPECT_TRUE(vaulder_gui::MakeScrollable(wizard_.get()));
    wizard_->show();
    // The wizard is shown rather than run with DoModal, so the test keeps control. Activating it
    // and running the pending events lets the show and focus changes arrive before anything is
    // checked.
    QApplication::setActiveWindow(wizard_.get());
    QCoreApplication::processEvents();
    return *wizard_;
  }
  // Presses the wizard's real button, so Next and Finish validate the page and then move on, and
  // Cancel goes through `reject`. Tests that call `validatePage` directly get the page's answer
  // without turning the page.
  void Click(QWizard::WizardButton which) {
    QTest::mouseClick(wizard_->button(which), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The ASSERT leaves just this helper, not the calling test, so after a missing balloon the test
  // goes on with its next step.
  static void ExpectBalloon(const char* title, const std::string& text, QWidget* focus) {
    CBalloonHelp* balloon = vaulder_gui::ShownBalloon();
    ASSERT_NE(balloon, nullptr) << text;
    EXPECT_EQ(balloon->windowTitle().toStdString(), title);
    EXPECT_EQ(balloon->Message().toStdString(), text);
    // The balloon is a window of its own; the wizard keeps the focus on the control.
    EXPECT_EQ(focus->window()->focusWidget(), focus);
    // Closed here so that the next check finds a balloon only if a new one was shown.
    vaulder_gui::CloseBalloons();
  }

  // Members are destroyed in reverse order: `wizard_` is last here and so would go first, before
  // the record, the choices and the file list it works on. Keep new members that the wizard uses
  // above it.
  platform::testing::TempDir dir_;
  testing::CreateWizFixture fixture_;
  std::string templates_;
  std::string root_;
  CreateWizParams choices_;
  std::vector<std::string> files_;
  CreateWizDlgParams params_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
  std::unique_ptr<CCreateWizDlg> wizard_;
};

TEST_F(CreateWizDlgTest, EachModeShowsChecksAndEnablesItsControls) {
  // Shown, checked and enabled are separate expectations, since a hidden box still has a state.
  // For the directory in the temp folder, for example, the recursive box is hidden and yet ticked.
  struct Row {
    int32_t mode;
    std::vector<std::string> files;
    std::string root;
    const char* title;
    const char* name;  // the name edit's text; null: hidden
    // Compared only when `name` is not null.
    bool name_enabled;
    bool recursive_shown, recursive_checked;
    bool delete_shown, delete_checked, delete_enabled;
    bool keep_checked, keep_enabled;
    bool email_enabled;
    const char* group;
    bool tree_enabled;
  };
  // The two directory rows differ only in this path, so their different results come from where
  // the directory lies: inside the temp folder the recursive box is hidden, and the delete box is
  // hidden, ticked and disabled.
  const std::string temp_root = fixture_.central().GetTempFolder() + "copy";
  const Row rows[] = {
      {kCreateWizNewDocument,
       {},
       "",
       "Vaulder - New Document",
       "Plan.odt",
       true,
       false,
       false,
       false,
       true,
       true,
       true,
       true,
       true,
       "Document Folder:",
       true},
      {kCreateWizImportDocuments,
       {"/home/ann/a.doc"},
       "",
       "Vaulder - Import Document",
       "a.doc",
       true,
       false,
       false,
       true,
       false,
       true,
       false,
       true,
       true,
       "Document Folder:",
       true},
      {kCreateWizImportDocuments,
       {"/home/ann/a.doc", "/home/ann/b.doc"},
       "",
       "Vaulder - Import Documents",
       "Multiple documents selected",
       false,
       false,
       false,
       true,
       false,
       true,
       false,
       true,
       true,
       "Document Folder:",
       true},
      {kCreateWizImportDirectory,
       {},
       "/home/ann/Reports",
       "Vaulder - Import Directory",
       nullptr,
       false,
       true,
       true,
       true,
       false,
       true,
       false,
       true,
       true,
       "Root Document Folder:",
       true},
      // A directory in the temp folder is a copy: its originals always go.
      {kCreateWizImportDirectory,
       {},
       temp_root,
       "Vaulder - Import Directory",
       nullptr,
       false,
       false,
       true,
       false,
       true,
       false,
       false,
       true,
       true,
       "Root Document Folder:",
       true},
      {kCreateWizImportDetected,
       {"/w/x.doc"},
       "",
       "Vaulder - Import Detected Documents",
       "Document names(s) will be set automatically",
       false,
       false,
       false,
       true,
       false,
       true,
       false,
       true,
       true,
       "Folder will be set automatically",
       false},
      {kCreateWizInterOfficeCopy,
       {},
       "",
       "Vaulder - Inter-office Copy Documents",
       "Document names(s) will be set automatically",
       false,
       false,
       true,
       true,
       true,
       false,
       false,
       false,
       false,
       "Root Document Folder:",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    // A fresh record for each row, so that no name, folder or share entry of an earlier wizard
    // reaches the next one.
    choices_ = CreateWizParams();
    // The detected row has one file too and so gets "a.doc", yet its edit must show the automatic
    // text: there the mode decides, not the record's name. With two files the name stays empty and
    // the edit says that several are selected.
    choices_.name = row.files.size() == 1 ? "a.doc" : "";
    if (row.mode == kCreateWizNewDocument) choices_.name = "Plan.odt";
    files_ = row.files;
    root_ = row.root;
    CCreateWizDlg& wizard = Open(row.mode);
    EXPECT_EQ(wizard.windowTitle().toStdString(), row.title);
    CCreateWizPageNames* page = wizard.NamesPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(wizard.currentPage(), page);
    if (row.name == nullptr) {
      EXPECT_FALSE(page->name->isVisible());
    } else {
      EXPECT_TRUE(page->name->isVisible());
      EXPECT_EQ(page->name->text().toStdString(), row.name);
      EXPECT_EQ(page->name->isEnabled(), row.name_enabled);
    }
    // `isVisible` is true only when the parents are shown as well, which is why Open shows the
    // wizard and the page must be the current one.
    EXPECT_EQ(page->recursive->isVisible(), row.recursive_shown);
    EXPECT_EQ(page->recursive->isChecked(), row.recursive_checked);
    EXPECT_EQ(page->secure_delete->isVisible(), row.delete_shown);
    EXPECT_EQ(page->secure_delete->isChecked(), row.delete_checked);
    EXPECT_EQ(page->secure_delete->isEnabled(), row.delete_enabled);
    EXPECT_EQ(page->keep_locked->isChecked(), row.keep_checked);
    EXPECT_EQ(page->keep_locked->isEnabled(), row.keep_enabled);
    EXPECT_EQ(page->email->isEnabled(), row.email_enabled);
    EXPECT_EQ(page->folder.group->title().toStdString(), row.group);
    EXPECT_EQ(page->folder.tree->isEnabled(), row.tree_enabled);
    if (row.mode == kCreateWizNewDocument) {
      // Mode 0's file exists from the start; without a template it is empty.
      ASSERT_EQ(files_.size(), 1u);
      // `rfind` with position 0 tries a match at the start alone, so 0 means that the path begins
      // with the temp folder; otherwise it returns `npos`.
      EXPECT_EQ(files_[0].rfind(fixture_.central().GetTempFolder(), 0), 0u);
      EXPECT_TRUE(std::filesystem::is_regular_file(files_[0]));
      EXPECT_EQ(std::filesystem::file_size(files_[0]), 0u);
    }
    // Destroyed before the next row overwrites the choices, the files and the record it refers to.
    wizard_.reset();
  }
}

// A directory has no document name: the name goes with its label, whether or not the pages
// scroll.
TEST_F(CreateWizDlgTest, ADirectoryImportShowsNoDocumentNameLabel) {
  root_ = "/home/ann/Reports";
  for (const bool scrolling : {false, true}) {
    SCOPED_TRACE(scrolling);
    CCreateWizPageNames* page = Open(kCreateWizImportDirectory, scrolling).NamesPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->name->isVisible());
    // The page has no member for this label, so it is looked up by its text. The label may exist,
    // but it must not be visible.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      EXPECT_FALSE(label->isVisible() && label->text() == "Document Name:");
    }
    // Shows that the page itself is on screen; without this the checks for hidden controls would
    // also pass on a page that was never shown.
    EXPECT_TRUE(page->folder.group->isVisible());
    wizard_.reset();
  }
}

TEST_F(CreateWizDlgTest, TheNewFileComesFromTheTemplateOfItsExtensionOrIsEmpty) {
  // The stream is a temporary, closed at the end of the statement, so the template is complete on
  // disk before it is copied.
  std::ofstream(templates_ + "/Letter.odt", std::ios::binary) << "letter template";
  std::ofstream(templates_ + "/Memo.txt", std::ios::binary) << "memo template";
  // "Plan.odt" has the extension odt, which finds Letter.odt, and "Notes.txt" finds Memo.txt in
  // the same way. "Chosen.txt" would find Memo.txt too, but the named template is used first; only
  // the content comes from it, and the file is still called Chosen.txt.
  const struct {
    const char* name;
    const char* template_name;
    const char* content;
  } rows[] = {
      {"Plan.odt", "", "letter template"},
      {"Notes.txt", "", "memo template"},
      {"Chosen.txt", "Letter.odt", "letter template"},  // the type's own template wins
      {"Report", "", ""},                               // no extension: no template
      {"Sheet.ods", "", ""},                            // no template for the extension
      {"", "", ""},                                     // "New File Name"
  };
  // Calls the function without a wizard, on a record and a file list local to the row, so the rows
  // cannot influence each other.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CreateWizParams choices;
    choices.name = row.name;
    std::vector<std::string> files;
    CreateWizDlgParams params = fixture_.Params(kCreateWizNewDocument, choices, files);
    params.templates_folder = templates_;
    params.template_name = row.template_name;
    ASSERT_TRUE(PrepareNewFile(params, nullptr));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadText(files[0]), row.content);
    EXPECT_EQ(std::filesystem::path(files[0]).filename().string(),
              *row.name == '\0' ? "New File Name" : row.name);
  }
  // This path leads to a file that exists, and the folder holds a template for odt as well. The
  // answer is still empty, so a refused name does not fall back to the search by extension.
  EXPECT_EQ(FindDefFile(templates_, "../Templates/Letter.odt", "odt"), "")
      << "a template name is a file of the folder";
}

TEST_F(CreateWizDlgTest, NameAndFolderBalloonsKeepThePage) {
  choices_.name = "a.doc";
  choices_.folder_path = {"Projects", "2026"};
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  CCreateWizPageNames* page = wizard.NamesPage();

  // The steps follow the order of the page's checks. The name is tested before the folder, so it
  // has to be valid again before a folder balloon can appear.
  page->name->setText("");
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), page);
  ExpectBalloon("Invalid Document Name", "The document name cannot be empty", page->name);

  page->name->setText("a:b.doc");
  EXPECT_FALSE(page->validatePage());
  ExpectBalloon("Invalid Document Name",
                "A document name cannot contain the following characters:\n\n    \\ / : * ? \" "
                "< > |",
                page->name);
  page->name->setText("a\\b.doc");
  EXPECT_FALSE(page->validatePage());
  // Only the refusal matters here, as the text was compared above. The balloon is closed so that
  // it cannot be taken for the next one.
  vaulder_gui::CloseBalloons();

  page->name->setText("b.doc");
  // The slash separates folder names in this edit, so the text means "Projects" and "x|y", and the
  // bar in the second name is what gets refused.
  page->folder.edit->setText("Projects/x|y");
  EXPECT_FALSE(page->validatePage());
  ExpectBalloon("Invalid Folder",
                "A folder name cannot contain the following characters:\n\n    \\ / : * ? \" < > |",
                page->folder.edit);

  page->folder.edit->setText("");
  EXPECT_FALSE(page->validatePage());
  ExpectBalloon("Invalid Folder", "You must assign a folder location for the new document",
                page->folder.edit);
  // "b.doc" had already passed the name test when the folder was refused. It is still not stored,
  // because the page writes its values only after every check has passed.
  EXPECT_EQ(choices_.name, "a.doc") << "a refused page keeps every earlier value";

  page->folder.edit->setText("Projects/2026");
  page->description->setText("the plan");
  page->status->setCurrentText("Draft");
  Click(QWizard::NextButton);
  EXPECT_EQ(wizard.currentPage(), wizard.SharePage());
  EXPECT_EQ(choices_.name, "b.doc");
  EXPECT_EQ(choices_.folder_path, (std::vector<std::string>{"Projects", "2026"}));
  EXPECT_EQ(choices_.description, "the plan");
  EXPECT_EQ(choices_.status, "Draft");
  // The test touched neither box. Both values are mode 0's initial ticks, and the one for secure
  // deletion is handed over although its box is hidden in this mode.
  EXPECT_TRUE(choices_.keep_locked);
  EXPECT_TRUE(choices_.secure_delete);
  EXPECT_EQ(wizard.SharePage()->folder_path->text().toStdString(), "Projects/2026");
}

TEST_F(CreateWizDlgTest, ADirectoryImportDoesNotCheckThePathTextForThoseCharacters) {
  choices_.folder_path = {"Projects", "2026"};
  CCreateWizDlg& wizard = Open(kCreateWizImportDirectory);
  CCreateWizPageNames* page = wizard.NamesPage();
  // The bar that a new document's folder is refused for passes in this mode.
  page->folder.edit->setText("Projects\\2026\\x|y");
  EXPECT_TRUE(page->validatePage());
  EXPECT_EQ(vaulder_gui::ShownBalloon(), nullptr);
  // Comes from the recursive box, which starts ticked, and is stored in the wizard's record rather
  // than in the choices.
  EXPECT_TRUE(params_.recursive);
}

TEST_F(CreateWizDlgTest, ChangingTheExtensionAsksButChangingItsCaseDoesNot) {
  choices_.name = "a.doc";
  choices_.folder_path = {"Projects"};
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  CCreateWizPageNames* page = wizard.NamesPage();
  page->name->setText("a.txt");
  // Answers the next box only, so each expected question needs its own call before the step that
  // asks it.
  boxes_.SetNextAnswer(QMessageBox::No);
  EXPECT_FALSE(page->validatePage());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].title.toStdString(), "Vaulder - Rename");
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "If you change a filename extension, the file may become unusable.\n\nAre you "
            "sure you want to change it?");
  EXPECT_EQ(wizard.focusWidget(), page->name);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(page->validatePage());
  EXPECT_EQ(choices_.name, "a.txt");

  // The comparison is with the last accepted name, now "a.txt", and not with the "a.doc" the
  // wizard opened with, which would bring a third question.
  page->name->setText("a.TXT");
  EXPECT_TRUE(page->validatePage());
  EXPECT_EQ(boxes_.shown().size(), 2u) << "the case alone is no change";
}

TEST_F(CreateWizDlgTest, ClosingTheWindowAsksFirst) {
  choices_.name = "a.doc";
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  boxes_.SetNextAnswer(QMessageBox::No);
  wizard.close();  // what Alt+F4 and the title bar's close button ask
  QCoreApplication::processEvents();
  EXPECT_TRUE(wizard.isVisible());
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].title.toStdString(), "Vaulder");
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), "Are you sure you want to discard your changes?");
  // The Cancel button must lead to the same question as closing the window, and No must keep the
  // wizard open here too.
  boxes_.SetNextAnswer(QMessageBox::No);
  Click(QWizard::CancelButton);
  EXPECT_TRUE(wizard.isVisible());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  wizard.close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(wizard.isVisible());
  // The dialog's own result is `QDialog::Rejected`, which is 0. The 2 for a cancelled wizard is
  // the answer of DoModal, which this test does not run.
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
}

TEST_F(CreateWizDlgTest, ACancelledKeySigningKeepsThePageAndDropsOnlyTheListItMade) {
  choices_.name = "a.doc";
  choices_.folder_path = {"Projects"};
  // user02's key is not trusted.
  choices_.share_list.set_permissions("user02", vaulder_object_share_list::kReader);
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  Click(QWizard::NextButton);
  CCreateWizPageShare* share = wizard.SharePage();
  ASSERT_EQ(wizard.currentPage(), share);
  // One untrusted user is enough to bring the level down to 1; the tests below start at 3 without
  // such a user.
  EXPECT_EQ(share->TrustLevel(), 1);
  EXPECT_EQ(share->trust_text->text().toStdString(), vaulder::get_trust_level_text(1));
  EXPECT_FALSE(share->confirm_group->isEnabled()) << "no share group chosen";
  // Index 0 stands for no group, so 1 is the first real one, and choosing it is what enables the
  // button.
  share->groups->setCurrentIndex(1);
  EXPECT_TRUE(share->confirm_group->isEnabled());

  int asked = 0;
  // Takes the place of the signing prompt and counts its calls. It captures local variables by
  // reference, so Finish must not be pressed again once they are gone.
  fixture_.prompts().on_key_signing_on_demand =
      [&](vaulder_user_info&, int32_t mode, vaulder_object_share_list& list, KeySignatureList&) {
        ++asked;
        EXPECT_EQ(mode, 1);
        EXPECT_TRUE(list.is_shared_with("user02"));
        return kPromptCancel;
      };
  Click(QWizard::FinishButton);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_EQ(wizard.currentPage(), share);
  EXPECT_EQ(params_.key_signatures, nullptr) << "the list the page made is gone";

  // A list the caller made is the caller's: kept.
  params_.key_signatures = std::make_unique<CreateWizSignatures>();
  Click(QWizard::FinishButton);
  EXPECT_EQ(asked, 2);
  EXPECT_NE(params_.key_signatures, nullptr);
  // Cleared so that the last Finish starts without a list, and the one found afterwards must have
  // been made by the page.
  params_.key_signatures.reset();

  // OK signs on demand: the signature is the caller's to queue.
  fixture_.prompts().on_key_signing_on_demand =
      [&](vaulder_user_info&, int32_t, vaulder_object_share_list&, KeySignatureList& signatures) {
        // The prompt adds to the list it is given, and after OK the page keeps that list in the
        // record, where the caller finds this one entry.
        signatures.push_back(std::make_unique<vaulder_user_key_signature>());
        return kPromptOk;
      };
  Click(QWizard::FinishButton);
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.result(), kCreateWizFinish);
  ASSERT_NE(params_.key_signatures, nullptr);
  EXPECT_EQ(params_.key_signatures->size(), 1u);
  EXPECT_TRUE(choices_.share_list.is_shared_with("user02"));
}

TEST_F(CreateWizDlgTest, SetPermissionAndConfirmAndAddChangeTheShareList) {
  // Handed to nobody: while it exists it answers the user dialogs and records their calls, so it
  // has to live as long as the wizard is being used.
  testing::RecordingUsersDialogs dialogs;
  choices_.name = "a.doc";
  choices_.folder_path = {"Projects"};
  choices_.share_list.set_permissions("user03", vaulder_object_share_list::kReader);
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  Click(QWizard::NextButton);
  CCreateWizPageShare* share = wizard.SharePage();
  ASSERT_EQ(wizard.currentPage(), share);
  // `Tree()` returns the page's helper and not the control, so the control is found among the
  // page's children.
  auto* tree = share->findChild<CUsersTreeCtrl*>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(share->TrustLevel(), 3);

  // "Set Permission..." pops up menu 44 for the selected user, its level marked; Author is
  // chosen.
  ASSERT_TRUE(tree->SelectNode(tree->tree().FindUserNode("user03")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(share->set_permission->isEnabled());
  EXPECT_TRUE(share->details->isEnabled());
  EXPECT_TRUE(share->fingerprint->isEnabled());
  std::vector<std::string> offered;
  // Runs in place of the real popup, which would wait for a user. It lists the entries in display
  // order and returns the action to choose, or null when there is no "Author".
  tree->menu_runner = [&offered](QMenu& menu, const QPoint&) -> QAction* {
    QAction* author = nullptr;
    const QList<QAction*> top = menu.actions();
    std::vector<QAction*> pending(top.begin(), top.end());
    while (!pending.empty()) {
      QAction* action = pending.front();
      pending.erase(pending.begin());
      if (action->menu() != nullptr) {
        const QList<QAction*> inner = action->menu()->actions();
        // A submenu is replaced by its own entries at the front of the queue, so they are listed
        // where the submenu stood and before whatever follows it.
        pending.insert(pending.begin(), inner.begin(), inner.end());
        continue;
      }
      if (action->isSeparator()) continue;
      // Removes the mnemonic marks, so "&Author" would compare as "Author". The copy is needed
      // because `remove` changes the string it is called on.
      const QString text = QString(action->text()).remove('&');
      offered.push_back(text.toStdString() + (action->isChecked() ? " (marked)" : ""));
      if (text == QStringLiteral("Author")) author = action;
    }
    return author;
  };
  QTest::mouseClick(share->set_permission, Qt::LeftButton);
  QCoreApplication::processEvents();
  // "Reader" is marked because that is the permission user03 was given before the wizard opened.
  EXPECT_EQ(offered, (std::vector<std::string>{"Reader (marked)", "Author", "Manager"}));

  // "Confirm and Add..." of the group Board: a cancelled confirmation adds nobody; OK adds its
  // confirmed members, an indirectly trusted one lowering the trust level.
  share->groups->setCurrentIndex(1);
  dialogs.result = kIdCancel;
  QTest::mouseClick(share->confirm_group, Qt::LeftButton);
  EXPECT_EQ(share->TrustLevel(), 3);
  dialogs.result = kIdOk;
  dialogs.confirmed.set_permissions("user04", vaulder_object_share_list::kReader);
  // Ticked first so that the page has something to undo; otherwise the check that the box is clear
  // would prove nothing.
  share->only_shares->setChecked(true);
  QTest::mouseClick(share->confirm_group, Qt::LeftButton);
  QCoreApplication::processEvents();
  // Both clicks opened the confirmation, so the unchanged level after the first came from its
  // Cancel and not from a click that did nothing.
  EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"confirm 1", "confirm 1"}));
  EXPECT_FALSE(share->only_shares->isChecked()) << "the whole office is shown again";
  EXPECT_EQ(share->TrustLevel(), 2);
  EXPECT_EQ(share->trust_text->text().toStdString(), vaulder::get_trust_level_text(2));

  // Finish: no key signing (nobody untrusted); the share list as the page shows it.
  int asked = 0;
  // Would answer Cancel and so keep the page open. A finished wizard and a count of 0 together
  // show that it was never called.
  fixture_.prompts().on_key_signing_on_demand =
      [&asked](vaulder_user_info&, int32_t, vaulder_object_share_list&, KeySignatureList&) {
        ++asked;
        return kPromptCancel;
      };
  Click(QWizard::FinishButton);
  EXPECT_EQ(wizard.result(), kCreateWizFinish);
  EXPECT_EQ(asked, 0);
  uint32_t permissions = 0;
  ASSERT_TRUE(choices_.share_list.get_permissions("user03", &permissions));
  // The change from Reader to Author made through the menu has reached the caller's list.
  EXPECT_EQ(permissions, vaulder_object_share_list::kAuthor);
  ASSERT_TRUE(choices_.share_list.get_permissions("user04", &permissions));
  EXPECT_EQ(permissions, vaulder_object_share_list::kReader);
  ASSERT_TRUE(choices_.share_list.get_permissions("user01", &permissions));
  // The test never adds user01; this entry was there from the start and must survive the two
  // changes.
  EXPECT_EQ(permissions, vaulder_object_share_list::kManager);
  EXPECT_FALSE(choices_.share_list.is_shared_with("user02"));
}

TEST_F(CreateWizDlgTest, TheFolderPageRefusesTheRootAnExistingFolderAndRefusedCharacters) {
  choices_.name = "x.x";
  CCreateWizDlg& wizard = Open(kCreateWizNewFolder);
  EXPECT_EQ(wizard.windowTitle().toStdString(), "Vaulder - New Document Folder");
  CCreateWizPageFolder* page = wizard.FolderPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(wizard.NamesPage(), nullptr);

  // Nothing has been typed or selected yet, so the path is still the root, which cannot be a new
  // folder.
  EXPECT_FALSE(page->validatePage());
  ExpectBalloon("Invalid Folder", "You must select a new folder location", page->folder.edit);
  // The lower-case spelling counts as the existing folder too, so case makes no difference when
  // folders are compared.
  page->folder.edit->setText("projects/2026");
  EXPECT_FALSE(page->validatePage());
  ExpectBalloon("Invalid Folder", "This folder already exists", page->folder.edit);
  page->folder.edit->setText("Projects");
  EXPECT_FALSE(page->validatePage()) << "a folder above others exists too";
  vaulder_gui::CloseBalloons();

  // "Project" is the beginning of its parent's name and must still be accepted: whole names are
  // compared, not prefixes.
  page->folder.edit->setText("Projects/Project");
  page->description->setPlainText("What the folder holds");
  Click(QWizard::NextButton);
  ASSERT_EQ(wizard.currentPage(), wizard.SharePage());
  EXPECT_EQ(choices_.folder_path, (std::vector<std::string>{"Projects", "Project"}));
  EXPECT_EQ(choices_.description, "What the folder holds");
  EXPECT_FALSE(wizard.SharePage()->set_permission->isVisible()) << "no permissions for folders";
}

TEST_F(CreateWizDlgTest, TheFolderUsersOfAFolderSharedOnlyWithMeAreNone) {
  choices_.name = "a.doc";
  choices_.folder_path = {"Projects"};
  CCreateWizDlg& wizard = Open(kCreateWizNewDocument);
  Click(QWizard::NextButton);
  ASSERT_EQ(wizard.currentPage(), wizard.SharePage());
  // Shared with nobody but the current user, the document is at level 3.
  EXPECT_EQ(wizard.SharePage()->TrustLevel(), 3);
  QTest::mouseClick(wizard.SharePage()->confirm_folder, Qt::LeftButton);
  // An ASSERT and not an EXPECT, because the next lines index the first box and must not run when
  // there is none.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), "There are no users to add.");
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Information);
}

TEST_F(CreateWizDlgTest, ASecureDeleteTickWarnsAndAsks) {
  files_ = {"/home/ann/a.doc", "/home/ann/b.doc"};
  CCreateWizDlg& wizard = Open(kCreateWizImportDocuments);
  CCreateWizPageNames* page = wizard.NamesPage();
  boxes_.SetNextAnswer(QMessageBox::No);
  // A real click on a box that starts unticked in this mode, so this first click is the tick that
  // triggers the warning and the question.
  QTest::mouseClick(page->secure_delete, Qt::LeftButton);
  EXPECT_EQ(fixture_.users_central().warnings, std::vector<int32_t>{5});
  // Exactly one question: when No takes the tick away again, that second change of the box does
  // not ask once more.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "Are you sure you want to securely delete these files when they are done uploading?");
  EXPECT_FALSE(page->secure_delete->isChecked());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  // After a No the next tick asks afresh, and Yes lets the tick stay.
  QTest::mouseClick(page->secure_delete, Qt::LeftButton);
  EXPECT_TRUE(page->secure_delete->isChecked());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
