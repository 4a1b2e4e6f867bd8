// The message dialogs: the archive choice with and without a selection, the confirmation
// before marking for deletion with its option, and both closed by the popup registry.
#include "app/messages/msg_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "app/records/options.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app {
namespace {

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
    int helped = 0;
    dialog.help_requested = [&] { ++helped; };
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
    EXPECT_EQ(helped, 1);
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

}  // namespace
}  // namespace vaulder_app
