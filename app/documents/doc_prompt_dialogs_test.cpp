// The document prompts as a person meets them (offscreen): every button of every prompt ends
// it with its id (one table), buttons enabled by the caller's flags, Cancel and Escape only
// where allowed, the registry's close as -2, the download prompt's size texts at 1,024 and
// 1,025 bytes and its silent form at the automatic-download limit, the mark-for-deletion
// prompt answering 1132 unseen with its option off and switching the option off, the flag
// prompt's choices, note, read-only form and explanation.
#include "app/documents/doc_prompt_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/records/options.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using Make = std::function<std::unique_ptr<CPromptDialog>()>;

// Every test runs with its own popup registry and its own message boxes, both installed globally
// for the length of that test. Boxes recorded in one test therefore never count in the next, while
// within a test they add up.
class DocPromptDialogsTest : public ::testing::Test {
 protected:
  // Both members are fully constructed before this body runs, so the global pointers are never set
  // to half-built objects. The dialogs have to be created after this point, because a registry
  // close reaches them through the current registry.
  DocPromptDialogsTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  // The body runs before the members are destroyed, so neither global pointer is left pointing at
  // a dead object.
  ~DocPromptDialogsTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // Runs the dialog and, once it shows, does `act`; the dialog's answer.
  static int Run(CPromptDialog& dialog, const std::function<void()>& act) {
    // A zero timer fires only once an event loop runs, which here is the one inside RunModal; that
    // is how code gets to act on a dialog that blocks its caller. With the dialog as context, a
    // timer still pending when the dialog is destroyed is dropped.
    QTimer::singleShot(0, &dialog, [&] {
      // A dialog that answers unseen leaves its timer pending after Run has returned, when `act`
      // no longer exists. The next dialog's event loop can then fire it, as happens with
      // `at_limit` once `above` runs, and this return comes before `act` is touched.
      if (!dialog.isVisible()) return;
      act();
    });
    return dialog.RunModal();
  }
  // Answers whatever RunModal returns, not the id that was clicked, so callers can compare the
  // two. The ASSERT macros need a function returning void, which is why they sit in the lambda and
  // not in this int function.
  static int Press(CPromptDialog& dialog, int id) {
    return Run(dialog, [&] {
      QPushButton* button = dialog.Button(id);
      ASSERT_NE(button, nullptr) << id;
      // A disabled button ignores a mouse click, so this is checked first to give a clear failure
      // message with the id.
      ASSERT_TRUE(button->isEnabled()) << id;
      QTest::mouseClick(button, Qt::LeftButton);
    });
  }

  vaulder_gui::PopupRegistry registry_;
  // Stands in for real message boxes and keeps what was shown, so a test can count the boxes and
  // read their texts.
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

// The folders hold a slash, spaces and an apostrophe, so the shown name has to come from the last
// '/' alone: "Board minutes.doc".
const std::string kPath = "/home/u/work/Users/u's documents/Board minutes.doc";

// Rows pass `several` and the other enabling flags as true, since Press needs each listed button
// enabled. The view-or-edit and auto-work prompts have no row because they answer with a choice (1
// or 0, or a level) and not with the button's id.
TEST_F(DocPromptDialogsTest, EveryButtonEndsItsPromptWithItsId) {
  const struct {
    const char* dialog;
    // A factory rather than a dialog, because widgets cannot be copied and each id needs a new
    // one.
    Make make;
    std::vector<int> ids;
  } rows[] = {
      {"undo check-out problem",
       [] { return std::make_unique<UndoCheckOutProblemDialog>(nullptr, kPath); },
       {1, 1131, 2}},
      {"check-in problem",
       [] { return std::make_unique<CheckInProblemDialog>(nullptr, kPath); },
       {1, 1131, 2}},
      {"undo check-out changed file",
       [] { return std::make_unique<UndoCheckOutChangedFileDialog>(nullptr, kPath, true); },
       {1, 1132, 1131, 2}},
      {"override lock",
       [] { return std::make_unique<OverrideLockConfirmDialog>(nullptr, "user02", "a.doc", true); },
       {1, 1132, 1131, 2}},
      {"delete",
       [] { return std::make_unique<DeleteConfirmDialog>(nullptr, "a.doc", true, false); },
       {1, 1132, 1131, 2}},
      {"undo check-out incomplete version",
       [] { return std::make_unique<UndoCheckOutIncompleteVersionDialog>(nullptr, "a.doc", true); },
       {1, 1132, 1150, 1471, 2}},
      {"export overwrite",
       [] { return std::make_unique<ExportOverwriteConfirmDialog>(nullptr, kPath, true); },
       {1148, 1132, 1150, 1471, 2}},
      {"mark all read",
       [] { return std::make_unique<MarkAllReadDialog>(nullptr); },
       {1174, 1175, 2}},
      {"mark for deletion",
       [] { return std::make_unique<MarkHiddenDocConfirmDialog>(nullptr, kPath, true, nullptr); },
       {1, 1132, 1131, 2}},
      {"viewing copy changed",
       [] {
         // The four flags are version differs, Cancel allowed, "All" buttons and the changed form.
         // The second enables 2 and the third enables 1507 and 1508, so all five ids can be
         // pressed.
         return std::make_unique<CEditDocViewFileChangedDialog>(nullptr, "a.doc", true, true, true,
                                                                true);
       },
       {1221, 1507, 1220, 1508, 2}},
      {"file exists",
       [] { return std::make_unique<CEditDocFileExistsDialog>(nullptr, "a.doc"); },
       {1221, 1220, 2}},
      {"download first",
       [] {
         // Null options leave no automatic-download limit to apply, so the prompt is shown for
         // 5000 bytes and its buttons can be pressed.
         return std::make_unique<DownloadAndCommandPromptDialog>(nullptr, false, "viewed", "View",
                                                                 true, nullptr, 5000);
       },
       {1, 1302, 2}},
      {"sharing mode",
       [] { return std::make_unique<SharingModePromptDialog>(nullptr, 3); },
       {1127, 1276, 2}},
      {"untrusted file",
       [] { return std::make_unique<UntrustedFileDialog>(nullptr, "exe", true); },
       {1331, 1420, 1374, 2}},
      {"flag",
       [] { return std::make_unique<DocumentFlagDialog>(nullptr, 2, "note", false, false); },
       {1200, 1241, 2}},
  };
  for (const auto& row : rows) {
    for (const int id : row.ids) {
      // One press ends a dialog, so each id gets a fresh one: a row with four ids builds four
      // dialogs.
      std::unique_ptr<CPromptDialog> dialog = row.make();
      EXPECT_EQ(Press(*dialog, id), id) << row.dialog << " " << id;
    }
  }
}

TEST_F(DocPromptDialogsTest, TheYesAndNoPromptsAnswerFromTheKeyboard) {
  // Every answer but Cancel (Escape) has its own Alt key.
  const Make makes[] = {
      [] { return std::make_unique<DeleteConfirmDialog>(nullptr, "a.doc", true, false); },
      [] { return std::make_unique<UndoCheckOutChangedFileDialog>(nullptr, kPath, true); },
      [] { return std::make_unique<OverrideLockConfirmDialog>(nullptr, "user02", "a.doc", true); },
      [] { return std::make_unique<ExportOverwriteConfirmDialog>(nullptr, kPath, true); },
  };
  for (const Make& make : makes) {
    std::unique_ptr<CPromptDialog> dialog = make();
    QList<QChar> keys;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "Cancel") continue;
      // Qt takes the character after '&' as the Alt key. This finds the first '&' only, so a text
      // with a literal "&&", such as "Download && View", would need another lookup before its
      // prompt could join this list.
      const qsizetype amp = button->text().indexOf('&');
      // Stops the test when there is no '&': indexOf gives -1, and the next lookup would then read
      // the first letter as if it were the key.
      ASSERT_GE(amp, 0) << dialog->windowTitle().toStdString() << ": "
                        << button->text().toStdString();
      // Lower case, because Alt keys ignore case and "&N" would clash with "&n".
      const QChar key = button->text().at(amp + 1).toLower();
      // Two buttons sharing a key make the shortcut ambiguous, and Qt then moves between them
      // instead of pressing one.
      EXPECT_FALSE(keys.contains(key)) << button->text().toStdString();
      keys.append(key);
    }
    // Keeps the test from passing on a dialog where no buttons were found. Yes, Yes to All and No
    // give three keys; the export prompt has a fourth, No to All.
    EXPECT_GE(keys.size(), 3) << dialog->windowTitle().toStdString();
  }
}

// These dialogs are built but not run, so the rows hold only if the constructors already set the
// enabled states. In the read-only row flag 2 would allow clearing, yet read-only disables 1241 as
// well as 1200.
TEST_F(DocPromptDialogsTest, TheCallersFlagsEnableTheButtons) {
  const struct {
    const char* what;
    Make make;
    std::vector<int> disabled;
  } rows[] = {
      {"one file: no Yes to All",
       [] { return std::make_unique<UndoCheckOutChangedFileDialog>(nullptr, kPath, false); },
       {1132}},
      {"one export: neither all button",
       [] { return std::make_unique<ExportOverwriteConfirmDialog>(nullptr, kPath, false); },
       {1132, 1471}},
      {"one incomplete version",
       [] { return std::make_unique<UndoCheckOutIncompleteVersionDialog>(nullptr, "a", false); },
       {1132, 1471}},
      {"changed copy, one document, no cancel",
       [] {
         // Cancel is not allowed and the "All" buttons are off, which leaves just 1221 and 1220 to
         // answer with.
         return std::make_unique<CEditDocViewFileChangedDialog>(nullptr, "a.doc", false, false,
                                                                false, true);
       },
       {1507, 1508, 2}},
      {"command not allowed",
       [] {
         return std::make_unique<DownloadAndCommandPromptDialog>(nullptr, true, "exported",
                                                                 "Export", false, nullptr, 10);
       },
       {1}},
      {"trust not offered",
       [] { return std::make_unique<UntrustedFileDialog>(nullptr, "x", false); },
       {1331}},
      {"no flag yet",
       [] { return std::make_unique<DocumentFlagDialog>(nullptr, 0, "", false, false); },
       {1241}},
      {"read-only flag",
       [] { return std::make_unique<DocumentFlagDialog>(nullptr, 2, "n", false, true); },
       {1200, 1241}},
  };
  for (const auto& row : rows) {
    std::unique_ptr<CPromptDialog> dialog = row.make();
    for (const int id : row.disabled) {
      // A button that may not be used is still present, only disabled; a missing one fails here
      // before it is dereferenced.
      ASSERT_NE(dialog->Button(id), nullptr) << row.what << " " << id;
      EXPECT_FALSE(dialog->Button(id)->isEnabled()) << row.what << " " << id;
    }
  }
  // Escape cancels where Cancel is enabled, and is ignored where it is not.
  CEditDocViewFileChangedDialog fixed(nullptr, "a.doc", false, false, false, true);
  EXPECT_EQ(Run(fixed,
                [&] {
                  // The key is delivered before keyClick returns, so the visibility check on the
                  // next line already sees its effect. Keep Changes then ends the dialog, which
                  // Escape could not.
                  QTest::keyClick(&fixed, Qt::Key_Escape);
                  EXPECT_TRUE(fixed.isVisible()) << "no Cancel: Escape does nothing";
                  fixed.Button(1220)->click();
                }),
            1220);
  MarkAllReadDialog mark(nullptr);
  EXPECT_EQ(Run(mark, [&] { QTest::keyClick(&mark, Qt::Key_Escape); }), 2);
}

TEST_F(DocPromptDialogsTest, ARegistryCloseAnswersMinusTwo) {
  OverrideLockConfirmDialog dialog(nullptr, "user02", "a.doc", false);
  // The close comes from inside the running dialog, as a lockout or disconnect would cause it.
  EXPECT_EQ(Run(dialog, [&] { registry_.KillAllPopups(); }), vaulder_gui::kPopupKilled);
  OverrideLockConfirmDialog killed_first(nullptr, "user02", "a.doc", false);
  // A close that arrives before the dialog runs is remembered: RunModal answers at once. If it
  // opened instead, nothing here would end it.
  killed_first.Kill();
  EXPECT_EQ(killed_first.RunModal(), vaulder_gui::kPopupKilled);
}

TEST_F(DocPromptDialogsTest, TheDownloadPromptsTextsAndItsSilentForm) {
  // The sizes sit on either side of the change of unit: 1024 is still given in bytes, 1025 / 1024
  // gives 1 KB, and 262145 / 1024 gives 256 KB with the remainder dropped.
  const struct {
    bool several;
    uint64_t size;
    const char* first;
    const char* size_text;
  } rows[] = {
      {false, 1024, "You must download this document before it can be viewed.", "1024 bytes"},
      {true, 1025, "You must download these documents before they can be viewed.", "1 KB"},
      {false, 262145, "You must download this document before it can be viewed.", "256 KB"},
  };
  for (const auto& row : rows) {
    DownloadAndCommandPromptDialog dialog(nullptr, row.several, "viewed", "View", true, nullptr,
                                          row.size);
    EXPECT_EQ(dialog.Text(0)->text().toStdString(), row.first);
    EXPECT_EQ(dialog.Text(1)->text().toStdString(), row.size_text);
    // In a button text "&&" shows as a single '&' and sets no Alt key.
    EXPECT_EQ(dialog.Button(1)->text().toStdString(), "Download && View");
  }
  COptions options;  // automatic download on, limit 262,144
  // The cases below depend on these defaults, so a changed default stops the test here rather than
  // failing further down.
  ASSERT_TRUE(options.AutoDownloadEnabled);
  ASSERT_EQ(options.AutoDownloadLimit, 262144);
  DownloadAndCommandPromptDialog at_limit(nullptr, false, "viewed", "View", true, &options, 262144);
  bool shown = false;
  // The limit is inclusive: 262144 bytes against a limit of 262144 answers 1, as if the download
  // button had been pressed, and `act` is never called.
  EXPECT_EQ(Run(at_limit, [&] { shown = true; }), 1);
  EXPECT_FALSE(shown) << "a download at the limit runs without a prompt";
  DownloadAndCommandPromptDialog above(nullptr, false, "viewed", "View", true, &options, 262145);
  EXPECT_EQ(Press(above, 1302), 1302) << "one byte above the limit asks";
  // 10 bytes is far below the limit, but answering 1 unseen would run a command the caller does
  // not allow, so the prompt appears and Download Only remains usable.
  DownloadAndCommandPromptDialog not_allowed(nullptr, false, "viewed", "View", false, &options, 10);
  EXPECT_EQ(Press(not_allowed, 1302), 1302) << "a command not allowed always asks";
}

TEST_F(DocPromptDialogsTest, TheMarkForDeletionPromptAndItsOption) {
  // One options object passes through all four dialogs in order. The silent case at the end works
  // only because the third dialog has switched the option off.
  COptions options;
  ASSERT_TRUE(options.ShowDocumentDeletionPrompt);
  MarkHiddenDocConfirmDialog no_tick(nullptr, kPath, false, &options);
  EXPECT_EQ(no_tick.Text(1)->text().toStdString(), "Board minutes.doc");
  // Yes with the box unticked leaves the confirmation on.
  EXPECT_EQ(Press(no_tick, 1), 1);
  EXPECT_TRUE(options.ShowDocumentDeletionPrompt);
  MarkHiddenDocConfirmDialog tick_no(nullptr, kPath, false, &options);
  EXPECT_EQ(Run(tick_no,
                [&] {
                  tick_no.DontAskBox()->setChecked(true);
                  tick_no.Button(1131)->click();
                }),
            1131);
  EXPECT_TRUE(options.ShowDocumentDeletionPrompt) << "only a Yes switches the option off";
  // `several` is true here because the next answer is Yes to All, which is disabled for a single
  // document.
  MarkHiddenDocConfirmDialog tick_yes(nullptr, kPath, true, &options);
  EXPECT_EQ(Run(tick_yes,
                [&] {
                  tick_yes.DontAskBox()->setChecked(true);
                  tick_yes.Button(1132)->click();
                }),
            1132);
  EXPECT_FALSE(options.ShowDocumentDeletionPrompt);
  // Marks the options as changed, in addition to the switched-off prompt itself.
  EXPECT_TRUE(options.Changed);
  MarkHiddenDocConfirmDialog silent(nullptr, kPath, false, &options);
  bool shown = false;
  // The unseen answer is Yes to All even though `several` is false, so callers must accept 1132
  // for a single document too.
  EXPECT_EQ(Run(silent, [&] { shown = true; }), 1132);
  EXPECT_FALSE(shown);
}

TEST_F(DocPromptDialogsTest, ChoicesWithADefault) {
  DoubleClickDialog view(nullptr);
  EXPECT_EQ(Run(view,
                [&] {
                  view.DefaultBox()->setChecked(true);
                  view.Button(1127)->click();
                }),
            1);
  EXPECT_TRUE(view.UseAsDefault());
  DoubleClickDialog edit(nullptr);
  EXPECT_EQ(Press(edit, 1276), 0);
  DoubleClickDialog cancel(nullptr);
  EXPECT_EQ(Press(cancel, 2), 2);

  for (int level = 0; level < 3; ++level) {
    OptionAutoWorkChoiceDialog dialog(nullptr);
    EXPECT_EQ(Run(dialog,
                  [&] {
                    dialog.Choice(level)->setChecked(true);
                    dialog.Button(1)->click();
                  }),
              level)
        << "the third choice is subfolders, not a cancellation";
    EXPECT_FALSE(dialog.Cancelled());
  }
  OptionAutoWorkChoiceDialog cancelled(nullptr);
  EXPECT_EQ(Press(cancelled, 2), -1);
  EXPECT_TRUE(cancelled.Cancelled());
}

TEST_F(DocPromptDialogsTest, TheFlagPrompt) {
  const struct {
    int32_t given;
    int expected_index;
  } rows[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {6, -1}};
  // The list index is the flag minus one: 2 selects index 1 and 5 selects index 4. No flag (0)
  // falls back to the first entry, and 6, beyond the five entries, selects nothing (-1).
  for (const auto& row : rows) {
    DocumentFlagDialog dialog(nullptr, row.given, "", false, false);
    EXPECT_EQ(dialog.FlagBox()->count(), 5);
    EXPECT_EQ(dialog.FlagBox()->currentIndex(), row.expected_index) << row.given;
  }
  DocumentFlagDialog set(nullptr, 2, "old", false, false);
  EXPECT_EQ(Run(set,
                [&] {
                  set.FlagBox()->setCurrentIndex(3);
                  set.NoteEdit()->setPlainText("call back");
                  set.Button(1200)->click();
                }),
            1200);
  // Index 3 reads back as flag 4, the reverse of the mapping above. The flag and note can still be
  // read after the dialog has ended.
  EXPECT_EQ(set.GetFlag(), 4);
  EXPECT_EQ(set.GetNote(), "call back");
  EXPECT_TRUE(boxes_.shown().empty());

  DocumentFlagDialog mixed(nullptr, 0, "", true, false);
  // The given flag is 0, which on its own would disable Clear Flag; the non-identical data enables
  // it, since some of the selected documents may carry a flag.
  EXPECT_TRUE(mixed.Button(1241)->isEnabled()) << "non-identical data may be cleared";
  EXPECT_EQ(Press(mixed, 2), 2);
  // Exactly one explanation for one run of the mixed dialog; the identical selection before it
  // added none.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.startsWith(
      "You have selected multiple documents which have non-identical flag data."));

  // The data is non-identical here as well, so read-only alone accounts for the missing
  // explanation.
  DocumentFlagDialog read_only(nullptr, 3, "n", true, true);
  EXPECT_FALSE(read_only.FlagBox()->isEnabled());
  EXPECT_TRUE(read_only.NoteEdit()->isReadOnly());
  EXPECT_EQ(Press(read_only, 2), 2);
  // The boxes are not cleared between dialogs, so the count of 1 is still the one from `mixed`.
  EXPECT_EQ(boxes_.shown().size(), 1u) << "read-only: no explanation";
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
