// The versions page over fixture documents: the texts of sizes, percentages and descriptions
// (tables), the columns with three versions held and the fourth downloading, button enabling
// by selection, rights, transfers, editing and the office policy (a table), a staged rollback
// cutting the list, a reused view copy, a document name that is not one file name, the
// details dialog and the closing hand-over to the secure delete.
#include "app/documents/properties/properties_versions.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::MakePageInfo;
using testing::PageVersion;
using testing::RecordingPageHost;

TEST(VersionTextsTest, SizesPercentagesDescriptionsLevelsAndNames) {
  // The values sit on both sides of the change of unit; 2047 shows that the division cuts off
  // instead of rounding up to 2 KB.
  const std::pair<uint64_t, const char*> sizes[] = {
      {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {2047, "1 KB"}, {1048576, "1024 KB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(VersionSizeText(bytes), text) << bytes;
  // The values just below 1 must not read as finished.
  const std::pair<double, const char*> percentages[] = {
      {0.0, "0"}, {0.5, "50"}, {0.997, "99"}, {0.99999999, "99"}, {1.0, "100"}};
  for (const auto& [fraction, text] : percentages) {
    EXPECT_EQ(PercentageText(fraction), text) << fraction;
  }
  // The fourth entry has line breaks before and after its text: those before are skipped, the lone
  // '\r' after it causes the cut.
  const std::pair<const char*, const char*> descriptions[] = {{"", ""},
                                                              {"  one line", "one line"},
                                                              {"first\nsecond", "first..."},
                                                              {"\r\n  after\rmore", "after..."},
                                                              {"plain", "plain"}};
  for (const auto& [description, text] : descriptions) {
    EXPECT_EQ(VersionDescriptionText(description), text) << description;
  }
  // 0x3FF and 0x1FFF lie between or above the named levels and fall to the largest one they
  // contain in full; 0x10000000 contains none.
  const std::pair<uint32_t, uint32_t> levels[] = {{1, 1},         {0x1F3, 0x1F3},  {0xFFF, 0xFFF},
                                                  {0x3FF, 0x1F3}, {0x1FFF, 0xFFF}, {3, 1},
                                                  {0x10000000, 0}};
  for (const auto& [word, level] : levels) EXPECT_EQ(NamedPermissionLevel(word), level) << word;
  // "..." is an ordinary file name, unlike "." and "..", so it has to pass.
  const std::pair<const char*, bool> names[] = {
      {"a (version 1).doc", true},     {"", false},     {".", false},     {"..", false},
      {"../x (version 1).doc", false}, {"a\tb", false}, {"a\x7f", false}, {"...", true}};
  for (const auto& [name, valid] : names) EXPECT_EQ(IsOnePathElement(name), valid) << name;
  // Needs an explicit length: in the table above, a C string would end at the NUL and the test
  // would see just "a".
  EXPECT_FALSE(IsOnePathElement(std::string("a\0b", 3)));
}

// Starts each test with one document of three versions and with test doubles for the host and the
// message boxes. Tests that need other versions call Open() again before they create a page.
class VersionsPageTest : public ::testing::Test {
 protected:
  VersionsPageTest() {
    // Both doubles are set globally, so they have to be in place before a page is created, and the
    // destructor removes them again before the members they point to are gone.
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    host_.temp_folder = temp_.path().toStdString();
    // The sizes and descriptions are chosen for the column test: they fall around the 1024 limit
    // and include a second line and leading blanks.
    Open({V(1, 1023, "first\nlines"), V(2, 1024, "  second"), V(3, 2047, "third")});
  }
  ~VersionsPageTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  static PageVersion V(uint32_t id, uint64_t size, const char* description = "") {
    PageVersion v;
    v.id = id;
    v.size = size;
    // Twice the version size, so that a mix-up of the two size columns shows up.
    v.file_size = static_cast<int64_t>(size) * 2;
    v.description = description;
    // Only the first version is a full one; later ones are shown as "Delta".
    v.delta = id > 1;
    return v;
  }
  void Open(const std::vector<PageVersion>& versions, const std::string& name = "plan.doc") {
    info_ = MakePageInfo(11, name, {}, {}, versions);
    // A fresh object clears the changed versions and the staged rollback of an earlier round. The
    // page keeps references into these members, so no page may be in use across a call of Open().
    params_ = VersionsDialogParams();
    params_.host = &host_;
    params_.info = info_.get();
  }
  static void Select(CDocVersionsDlg& page, std::vector<int> rows) {
    // FillList() selects the last row by itself, so a test that wants other rows must clear first.
    // Each change here goes through the page's selection signal and updates the buttons.
    page.List()->clearSelection();
    for (int row : rows) page.List()->topLevelItem(row)->setSelected(true);
  }
  // Reads one column from top to bottom, which lets a test check the order and number of rows
  // together with the texts.
  std::vector<std::string> Column(CDocVersionsDlg& page, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
      out.push_back(page.List()->topLevelItem(i)->text(column).toStdString());
    }
    return out;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  QTemporaryDir temp_;
  RecordingPageHost host_;
  std::unique_ptr<vaulder_object_info> info_;
  VersionsDialogParams params_;
};

TEST_F(VersionsPageTest, TheColumnsOfEachVersion) {
  CDocVersionsDlg page(params_);
  // The rows are filled in OnInitDialog(), so the page has to be shown before the list is read.
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Versions");
  EXPECT_EQ(Column(page, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(page, 2), (std::vector<std::string>{"u", "u", "u"}));
  EXPECT_EQ(Column(page, 3), (std::vector<std::string>{"1023 bytes", "1 KB", "1 KB"}));
  // The file sizes are 2046, 2048 and 4094 bytes, which divide down to 1, 2 and 3 KB.
  EXPECT_EQ(Column(page, 4), (std::vector<std::string>{"1 KB", "2 KB", "3 KB"}));
  EXPECT_EQ(Column(page, 5), (std::vector<std::string>{"first...", "second", "third"}));
  EXPECT_EQ(Column(page, 6), (std::vector<std::string>{"Full", "Delta", "Delta"}));
  EXPECT_EQ(Column(page, 7), (std::vector<std::string>{"100 / 100", "100 / 100", "100 / 100"}));
  EXPECT_TRUE(page.List()->topLevelItem(2)->isSelected());
  // Filling the list and selecting a row must not count as a change by the user.
  EXPECT_FALSE(page.IsModified());
}

TEST_F(VersionsPageTest, UpAndDownPercentagesWithThreeHeldAndTheFourthDownloading) {
  std::vector<PageVersion> versions = {V(1, 100), V(2, 200), V(3, 300), V(4, 1000), V(5, 500)};
  versions[3].upload = 1.0;
  versions[4].complete = false;
  versions[4].upload = 0.997;
  Open(versions);
  // Versions 1 to 3 are held, so version 4 is the only row that may show a partial download.
  info_->get_last_synchronized_version_id() = 3;
  // 400 of version 4's 1000 bytes are here: 2100 in all, 1100 not held.
  info_->get_unsynchronized_versions_size() = 1100;
  {
    CDocVersionsDlg page(params_);
    page.show();
    // The fifth row shows both rules at once: 0.997 is cut to 99, and a version behind the one in
    // progress stays at 0.
    EXPECT_EQ(Column(page, 7), (std::vector<std::string>{"100 / 100", "100 / 100", "100 / 100",
                                                         "100 / 40", "99 / 0"}));
    // The page is ended before the synchronisation state is changed for the second one.
    page.done(2);
  }
  // Nothing held: the first row shows the synchronisation's progress.
  info_->get_last_synchronized_version_id() = 0;
  info_->get_synchronize_progress() = 0.25;
  versions[4].upload = 1.0;
  CDocVersionsDlg page(params_);
  page.show();
  // The progress of 0.25 belongs to the first row alone; the others wait at 0.
  EXPECT_EQ(Column(page, 7),
            (std::vector<std::string>{"100 / 25", "100 / 0", "100 / 0", "100 / 0", "99 / 0"}));
}

TEST_F(VersionsPageTest, ButtonsBySelectionRightsTransfersAndPolicy) {
  // One bit for each button, so that a row can give its expected set as a single number.
  enum : unsigned { kD = 1, kV = 2, kE = 4, kA = 8, kC = 16, kR = 32 };
  // One case: the rows to select, the state to set up and the buttons that must then be enabled.
  // The remaining ones must be disabled, which is checked too.
  struct Row {
    const char* what;
    std::vector<int> rows;
    uint32_t permissions = 0xFFF;
    bool read_only = false, uploading = false, edited = false, held2 = true;
    bool export_on = true, archive_on = true;
    unsigned enabled;
  };
  // Each case from "author" on changes one condition against "first" or "two", so a failure points
  // at the rule concerned. "newest" loses Rollback because no version follows it, and "uploading"
  // leaves only Details, the one command that does not need the document at rest.
  const Row rows[] = {
      {"none", {}, 0xFFF, false, false, false, true, true, true, 0},
      {"first", {0}, 0xFFF, false, false, false, true, true, true, kD | kV | kE | kA | kR},
      {"newest", {2}, 0xFFF, false, false, false, true, true, true, kD | kV | kE | kA},
      {"two", {0, 2}, 0xFFF, false, false, false, true, true, true, kC},
      {"three", {0, 1, 2}, 0xFFF, false, false, false, true, true, true, 0},
      {"author", {0}, 0x1F3, false, false, false, true, true, true, kD | kV | kE | kA},
      {"reader", {0}, 1, false, false, false, true, true, true, kD | kV | kE | kA},
      {"odd word", {0}, 0x1FFF, false, false, false, true, true, true, kD | kV | kE | kA | kR},
      {"read-only", {0}, 0xFFF, true, false, false, true, true, true, kD | kV | kE | kA},
      {"uploading", {0}, 0xFFF, false, true, false, true, true, true, kD},
      {"edited", {0}, 0xFFF, false, false, true, true, true, true, kD | kV | kE | kA},
      {"not held", {1}, 0xFFF, false, false, false, false, true, true, kD | kR},
      {"compare not held", {1, 2}, 0xFFF, false, false, false, false, true, true, 0},
      {"no export", {0}, 0xFFF, false, false, false, true, false, true, kD | kV | kA | kR},
      {"no archive", {0}, 0xFFF, false, false, false, true, true, false, kD | kV | kE | kR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each case gets new object information, because the lines below overwrite its permissions and
    // transfer state.
    Open({V(1, 10), V(2, 20), V(3, 30)});
    info_->get_current_user_permissions() = row.permissions;
    info_->get_is_uploading() = row.uploading;
    // Leaves versions 2 and 3 not held. Row 1 then loses View, Export and Archive but keeps
    // Rollback, which does not need the content.
    if (!row.held2) info_->get_last_synchronized_version_id() = 1;
    params_.read_only = row.read_only;
    // The host is shared by all cases, so what an earlier one set must be cleared or overwritten.
    host_.edited.clear();
    // 11 is the object id that Open() gives to every document here.
    if (row.edited) host_.edited.insert(11);
    host_.policy.AllowExport = row.export_on;
    host_.policy.AllowArchive = row.archive_on;
    CDocVersionsDlg page(params_);
    page.show();
    Select(page, row.rows);
    const std::pair<int, unsigned> buttons[] = {
        {CDocVersionsDlg::kDetails, kD}, {CDocVersionsDlg::kView, kV},
        {CDocVersionsDlg::kExport, kE},  {CDocVersionsDlg::kArchive, kA},
        {CDocVersionsDlg::kCompare, kC}, {CDocVersionsDlg::kRollback, kR}};
    for (const auto& [id, bit] : buttons) {
      // The bit test turns the expected set into one yes or no for this button.
      EXPECT_EQ(page.Button(id)->isEnabled(), (row.enabled & bit) != 0) << id;
    }
    page.done(2);
  }
}

TEST_F(VersionsPageTest, AStagedRollbackCutsTheListAtTheChosenVersion) {
  CDocVersionsDlg page(params_);
  page.show();
  Select(page, {1});
  // Refusing the question must leave both the parameter and the list as they were.
  boxes_.SetNextAnswer(QMessageBox::No);
  page.Button(CDocVersionsDlg::kRollback)->click();
  EXPECT_EQ(params_.rollback_version, 0u);
  EXPECT_EQ(page.List()->topLevelItemCount(), 3);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.Button(CDocVersionsDlg::kRollback)->click();
  EXPECT_EQ(boxes_.shown().back().icon, QMessageBox::Warning);
  // Row 1 is version 2, so the first version to be dropped is 3.
  EXPECT_EQ(params_.rollback_version, 3u);
  EXPECT_EQ(Column(page, 0), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(page.List()->topLevelItem(1)->isSelected());
  // Version 2 is now the last row shown and is selected, and a last row offers no rollback.
  EXPECT_FALSE(page.Button(CDocVersionsDlg::kRollback)->isEnabled());
  EXPECT_TRUE(page.IsModified());
  // The context menu's Rollback moves it to an earlier version.
  Select(page, {0});
  // Stands in for the user's choice from the menu. Separators carry no data, which reads as 0 and
  // so never matches a command.
  page.menu_runner = [](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* action : menu.actions()) {
      if (action->data().toInt() == CDocVersionsDlg::kRollback) return action;
    }
    return nullptr;
  };
  boxes_.SetNextAnswer(QMessageBox::Yes);
  page.ShowContextMenu(QPoint());
  // The second rollback replaces the first: version 1 is kept, and 2 is now the first to go.
  EXPECT_EQ(params_.rollback_version, 2u);
  EXPECT_EQ(Column(page, 0), (std::vector<std::string>{"1"}));
}

TEST_F(VersionsPageTest, ViewingTwiceReusesTheCopyAndClosingHandsItToTheSecureDelete) {
  // With only "txt" on the list, the ".doc" copy must be launched with the flag for an extension
  // that is not trusted.
  host_.options.OpenTrustedExtensionsOnly = true;
  host_.options.TrustedExtensions = {"txt"};
  CDocVersionsDlg page(params_);
  page.show();
  Select(page, {1});
  page.Button(CDocVersionsDlg::kView)->click();
  page.Button(CDocVersionsDlg::kView)->click();
  // Two views, but one warning and one written file: the second view takes the remembered copy and
  // still launches it.
  EXPECT_EQ(host_.view_warnings, 1);
  ASSERT_EQ(host_.writes.size(), 1u);
  EXPECT_EQ(host_.temp_names, (std::vector<std::string>{"plan (version 2).doc"}));
  ASSERT_EQ(host_.launches.size(), 2u);
  EXPECT_EQ(host_.launches[0].first, host_.writes[0].path);
  EXPECT_TRUE(host_.launches[0].second);  // ".doc" is not a trusted extension here
  // The desktop's answer that nothing opened is told with its reason.
  host_.launch_works = false;
  // Counted first so that the check below sees just the box of this failed launch.
  const size_t boxes = boxes_.shown().size();
  page.Button(CDocVersionsDlg::kView)->click();
  ASSERT_EQ(boxes_.shown().size(), boxes + 1);
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Unable to launch native application.\nIf you already have the file open, use it, or "
            "close it and try again.\n\nReason: the test's desktop failed.");
  host_.launch_works = true;
  // The context menu's Compare compares the two selected versions, older first.
  Select(page, {0, 1});
  page.menu_runner = [](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* action : menu.actions()) {
      if (action->data().toInt() == CDocVersionsDlg::kCompare) return action;
    }
    return nullptr;
  };
  page.ShowContextMenu(QPoint());
  ASSERT_EQ(host_.differences.size(), 1u);
  // The second path is the newer version's, and it is the copy already written for viewing.
  EXPECT_EQ(host_.differences[0][1], host_.writes[0].path);
  EXPECT_EQ(host_.temp_names.back(), "plan (version 1 to version 2).doc");
  // One more than before: only version 1 had to be written for the comparison, and version 2 was
  // reused without a warning.
  EXPECT_EQ(host_.view_warnings, 2);
  EXPECT_EQ(page.Files().size(), 2u);
  // Cancel on the question whether to close a file still open keeps the page.
  host_.can_open = -1;
  page.OkButton()->setEnabled(true);
  page.accept();
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(host_.deleted.empty());
  // The copies were still remembered after the refused attempt, so both are handed over now.
  host_.can_open = 1;
  page.accept();
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(host_.deleted.size(), 2u);
}

TEST_F(VersionsPageTest, AVersionThatCannotBeWrittenAndANameThatIsNotOneFileName) {
  {
    // All three versions count as held, so the failed write cannot be explained by a missing
    // download.
    info_->get_last_synchronized_version_id() = 3;
    host_.write_result = PropertyPageHost::WriteResult::kFailed;
    CDocVersionsDlg page(params_);
    page.show();
    Select(page, {0});
    page.Button(CDocVersionsDlg::kView)->click();
    // The content is held: a failure says nothing more.
    EXPECT_TRUE(boxes_.shown().empty());
    std::string path;
    // With nothing synchronized the same failure now has a reason that can be told, and the
    // message appears.
    info_->get_last_synchronized_version_id() = 0;
    EXPECT_FALSE(page.WriteVersionFile(1, path, true));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, "This version needs to be downloaded.");
    // A cancel gives no message even though the version is still not held; the count of boxes
    // stays at one.
    host_.write_result = PropertyPageHost::WriteResult::kCancelled;
    EXPECT_FALSE(page.WriteVersionFile(1, path, true));
    EXPECT_EQ(boxes_.shown().size(), 1u);
    EXPECT_TRUE(host_.launches.empty());
    page.done(2);
  }
  host_.write_result = PropertyPageHost::WriteResult::kWritten;
  host_.writes.clear();
  // The slashes survive into the name built for the copy, so the page has to refuse it before
  // asking the host for a temporary file.
  Open({V(1, 10)}, "../../outside.doc");
  CDocVersionsDlg page(params_);
  page.show();
  Select(page, {0});
  page.Button(CDocVersionsDlg::kView)->click();
  EXPECT_TRUE(host_.writes.empty());
  EXPECT_TRUE(host_.launches.empty());
  // The first box is the download message from the block above; the second is the refusal, shown
  // as a warning.
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].icon, QMessageBox::Warning);
}

TEST_F(VersionsPageTest, TheDetailsDialogEditsTheDescriptionByRights) {
  struct Row {
    uint32_t permissions;
    const char* creator;
    bool editable;
  };
  // The name "u" is the current user's here, so an author may edit the second case and not the
  // third. The last case shows that a reader may not edit even a version created under that name.
  const Row rows[] = {
      {0xFFF, "other", true}, {0x1F3, "u", true}, {0x1F3, "other", false}, {1, "u", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.permissions << row.creator);
    std::vector<PageVersion> versions = {V(1, 10, "old"), V(2, 20, "keep")};
    versions[0].creator = row.creator;
    Open(versions);
    info_->get_current_user_permissions() = row.permissions;
    CDocVersionsDlg page(params_);
    page.show();
    Select(page, {0});
    // Cancel first: the page stays as it was.
    page.child_runner = [&row](QDialog& child) {
      auto& details = dynamic_cast<CVersionPropertiesDlg&>(child);
      details.show();
      EXPECT_EQ(details.Value(1266)->text(), "10 bytes (100% uploaded)");
      EXPECT_EQ(details.Value(1034)->text(), "20 bytes");
      EXPECT_EQ(details.Value(1520)->text(), "No");
      EXPECT_EQ(details.Description()->toPlainText(), "old");
      EXPECT_EQ(details.OkButton()->isEnabled(), row.editable);
      EXPECT_EQ(details.Description()->isReadOnly(), !row.editable);
      // Typing marks the page as modified at once, which makes the check after this dialog a real
      // test of restoring the flag.
      if (row.editable) details.Description()->setPlainText("typed");
      details.done(2);
      return details.result();
    };
    page.Button(CDocVersionsDlg::kDetails)->click();
    EXPECT_FALSE(page.IsModified());
    // The rest of the round stores a description, which needs the OK button to be enabled.
    if (!row.editable) continue;
    page.child_runner = [](QDialog& child) {
      auto& details = dynamic_cast<CVersionPropertiesDlg&>(child);
      details.show();
      details.Description()->setPlainText("new line\nmore");
      // Goes through accept(), which ends with 1 because the new text has marked the page as
      // modified.
      details.OkButton()->click();
      return details.result();
    };
    // Run twice on purpose: the version must appear in the list of changed versions only once.
    page.Button(CDocVersionsDlg::kDetails)->click();
    page.Button(CDocVersionsDlg::kDetails)->click();
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(params_.changed_versions, (std::vector<uint32_t>{1}));
    // The row is redrawn from the edited metadata and shows only the first line of the two.
    EXPECT_EQ(page.List()->topLevelItem(0)->text(5), "new line...");
    page.done(2);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
