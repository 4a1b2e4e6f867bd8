// The users area's prompt entries open the real dialogs: each is found modal, answered, and
// its result (and, for the user manager, the notification mode) comes back.
#include "app/shell/users/users_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "app/testing/users_fixtures.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/share_groups_dlg.h"
#include "app/users/user_manager_dlg.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Runs `answer` on the first modal dialog of type T from inside its modal loop.
template <class T>
void AnswerModal(const std::function<void(T&)>& answer) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(*dialog);
    }
  });
  timer->start();
}

TEST(UsersPromptsTest, TheRealDialogsRunAndAnswer) {
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  testing::ScopedMemoryProfile profile;
  testing::FakeUsersEngine engine;
  testing::FakeUsersCentral central(engine, "root");
  auto users = testing::MakeUserList(
      {{"root", "Root", "", "", testing::KeyState::kUsable, 3, true, true}, {"bob", "Bob"}});
  UsersPrompts prompts(
      central, [] { return std::string("Orrinvale"); }, nullptr);

  // A reopened manager keeps its mode; OK hands it back.
  AnswerModal<CUserManagerDlg>([](CUserManagerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Vaulder - User Manager *");
    dialog.Radio(1137)->setChecked(true);
    dialog.accept();
  });
  int32_t mode = 2;
  EXPECT_EQ(prompts.UserManager(*users, true, "The user name \"zed\" is reserved.", mode),
            kPromptOk);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "The user name \"zed\" is reserved.");

  vaulder_share_groups groups;
  AnswerModal<CShareGroupsDlg>([](CShareGroupsDlg& dialog) { dialog.reject(); });
  EXPECT_EQ(prompts.ShareGroups(*users, groups), kPromptCancel);

  // On demand: the caller's removal choice reaches the dialog; Cancel keeps the list.
  vaulder_object_share_list share_list;
  share_list.set_manager("bob");
  KeySignatureList signatures;
  AnswerModal<CKeySigningOnDemandDialog>([](CKeySigningOnDemandDialog& dialog) {
    EXPECT_TRUE(dialog.signing().allow_removal());
    dialog.reject();
  });
  EXPECT_EQ(prompts.KeySigningOnDemand(*users, true, share_list, signatures), kPromptCancel);
  EXPECT_EQ(share_list.get_share_count(), 1);
  EXPECT_TRUE(signatures.empty());
  vaulder_gui::SetMessageBoxes(nullptr);
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
