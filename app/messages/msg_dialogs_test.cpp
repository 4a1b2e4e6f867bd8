// The message dialogs: the private flag, the archive choice with and without a selection, the
// confirmation before marking for deletion with its option, and both closed by the popup registry.
#include "app/messages/msg_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "app/records/options.h"
#include "app/testing/help_request_counter.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class MsgDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { vaulder_gui::PopupRegistry::SetCurrent(&registry_); }
  void TearDown() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }
  // Runs `dialog` modally, doing `press` once it is shown.
  template <class Dialog>
  int Run(Dialog& dialog, std::function<void()> press) {
    QTimer::singleShot(0, &dialog, std::move(press));
    return dialog.exec();
  }
  vaulder_gui::PopupRegistry registry_;
};

// The messages' flag dialog is the documents' with its own caption and notice: one unflagged
// message offers Red with Clear Flag disabled and no notice; Set Flag gives 1200 with the
// colour and the note; a mixed selection is told once that the data applies to all; read-only
// only looks.
TEST_F(MsgDialogsTest, TheFlagDialogOfMessages) {
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  MessageFlagDialog one(nullptr, 0, "", false, false);
  EXPECT_EQ(one.windowTitle(), "Vaulder - Private Message Flag");
  EXPECT_EQ(one.FlagBox()->currentIndex(), 0) << "Red";
  EXPECT_FALSE(one.Button(CFlagDialog::kClearFlag)->isEnabled());
  EXPECT_EQ(Run(one,
                [&] {
                  one.FlagBox()->setCurrentIndex(3);
                  one.NoteEdit()->setPlainText("call {back} <b>now</b>");
                  one.Button(CFlagDialog::kSetFlag)->click();
                }),
            CFlagDialog::kSetFlag);
  EXPECT_EQ(one.GetFlag(), 4);
  EXPECT_EQ(one.GetNote(), "call {back} <b>now</b>");
  EXPECT_TRUE(boxes.shown().empty());

  MessageFlagDialog mixed(nullptr, 0, "", true, false);
  EXPECT_TRUE(mixed.Button(CFlagDialog::kClearFlag)->isEnabled());
  EXPECT_EQ(Run(mixed, [&] { mixed.Button(CFlagDialog::kClearFlag)->click(); }),
            CFlagDialog::kClearFlag);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text.toStdString(),
            "You have selected multiple messages which have non-identical flag data.\n\nThe "
            "data you enter here will be applied to all selected messages.\n");

  MessageFlagDialog read_only(nullptr, 5, "n", true, true);
  EXPECT_FALSE(read_only.Button(CFlagDialog::kSetFlag)->isEnabled());
  EXPECT_FALSE(read_only.Button(CFlagDialog::kClearFlag)->isEnabled());
  EXPECT_FALSE(read_only.FlagBox()->isEnabled());
  EXPECT_TRUE(read_only.NoteEdit()->isReadOnly());
  EXPECT_EQ(read_only.FlagBox()->currentIndex(), 4) << "Yellow";
  EXPECT_EQ(Run(read_only, [&] { read_only.reject(); }), kMsgDialogCancel);
  EXPECT_EQ(boxes.shown().size(), 1u) << "read-only: no notice";
  vaulder_gui::SetMessageBoxes(nullptr);
}

TEST_F(MsgDialogsTest, ArchiveChoiceOffersTheSelectionOnlyWhenThereIsOne) {
  struct Case {
    bool has_selection;
    int pressed;
    int result;
  };
  const Case cases[] = {{true, kMsgArchiveSelected, kMsgArchiveSelected},
                        {true, kMsgArchiveAll, kMsgArchiveAll},
                        {false, kMsgArchiveAll, kMsgArchiveAll},
                        {true, kMsgDialogCancel, kMsgDialogCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pressed) + (c.has_selection ? " with selection" : ""));
    CMsgArchiveChoiceDlg dialog(nullptr, c.has_selection);
    bool selected_enabled = false, help_enabled = false;
    testing::HelpRequestCounter help;
    EXPECT_EQ(Run(dialog,
                  [&] {
                    selected_enabled = dialog.Button(kMsgArchiveSelected)->isEnabled();
                    help_enabled = dialog.Button(57670)->isEnabled();
                    dialog.Button(57670)->click();
                    dialog.Button(c.pressed)->click();
                  }),
              c.result);
    EXPECT_EQ(selected_enabled, c.has_selection);
    EXPECT_TRUE(help_enabled);
    EXPECT_EQ(help.requests, 1);
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - Message Archive");
  }
}

TEST_F(MsgDialogsTest, MarkForDeletionAsksWhileTheOptionSaysSoAndDontAskTurnsItOffOnYes) {
  struct Case {
    bool dont_ask;
    int pressed;
    bool prompt_after;
    bool changed;
  };
  const Case cases[] = {{false, kMsgDialogOk, true, false},
                        {true, kMsgDialogOk, false, true},
                        {true, kMsgDialogCancel, true, false},
                        {false, kMsgDialogCancel, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pressed) + (c.dont_ask ? " don't ask" : ""));
    COptions options;
    options.ShowMessageDeletionPrompt = true;
    MarkHiddenMsgConfirmDialog dialog(options, nullptr);
    QTimer::singleShot(0, &dialog, [&] {
      dialog.DontAsk()->setChecked(c.dont_ask);
      dialog.Button(c.pressed)->click();
    });
    EXPECT_EQ(dialog.DoModal(), c.pressed);
    EXPECT_EQ(options.ShowMessageDeletionPrompt, c.prompt_after);
    EXPECT_EQ(options.Changed, c.changed);
  }
  // The option off: Yes at once, nothing shown.
  COptions options;
  options.ShowMessageDeletionPrompt = false;
  MarkHiddenMsgConfirmDialog dialog(options, nullptr);
  EXPECT_EQ(dialog.DoModal(), kMsgDialogOk);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(MsgDialogsTest, TheRegistryClosesBothWithMinusTwo) {
  COptions options;
  options.ShowMessageDeletionPrompt = true;
  MarkHiddenMsgConfirmDialog confirm(options, nullptr);
  EXPECT_EQ(Run(confirm, [&] { registry_.KillAllPopups(); }), vaulder_gui::kPopupKilled);
  CMsgArchiveChoiceDlg choice(nullptr, true);
  // Killed before it was shown: it ends as soon as it is.
  registry_.KillAllPopups();
  EXPECT_EQ(choice.exec(), vaulder_gui::kPopupKilled);
  EXPECT_TRUE(options.ShowMessageDeletionPrompt);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
