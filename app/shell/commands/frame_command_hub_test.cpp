#include "app/shell/commands/frame_command_hub.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

#include "app/records/options.h"
#include "app/testing/recording_command_targets.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The hub on a bare frame without a central interface or host view: the frame's session
// commands reach its hook, the areas given later answer for their items, and nothing runs for
// an area that is not there.
TEST(FrameCommandHubTest, JoinsTheFrameItsAreasAndItsSessionCommands) {
  QMainWindow frame;
  bool busy = false;
  SessionFacts frame_facts;
  frame_facts.connection = kOnline;
  std::vector<uint32_t> session;
  FrameHooks hooks;
  hooks.busy = [&busy]() -> bool& { return busy; };
  hooks.read_frame_facts = [&frame_facts](SessionFacts& facts) {
    facts.connection = frame_facts.connection;
    facts.central_exists = true;  // as once the frame has made it
  };
  hooks.central = [] { return static_cast<CCentralInterface*>(nullptr); };
  hooks.host = [] { return static_cast<CHostView*>(nullptr); };
  hooks.session_command = [&session](uint32_t id) { session.push_back(id); };
  FrameCommandHub hub(&frame, hooks);
  QTemporaryDir templates;
  ASSERT_TRUE(hub.Install(templates.path()));
  EXPECT_EQ(frame.menuBar()->actions().size(), 7);
  ASSERT_NE(frame.findChild<QToolBar*>(), nullptr);

  hub.OnCommand(kIdConnect, false);
  hub.OnCommand(kIdLockout, false);
  EXPECT_EQ(session, (std::vector<uint32_t>{kIdConnect, kIdLockout}));
  hub.OnCommand(kIdImport, false);  // no documents area: nothing, no crash
  hub.OnCommand(kIdBack, false);
  EXPECT_FALSE(busy);

  CommandLog log;
  RecordingDocumentCommands documents(log);
  documents.enabled.set(kNumberImport);
  hub.SetAreas(&documents, nullptr, nullptr, nullptr, nullptr);
  hub.OnCommand(kIdImport, false);
  EXPECT_EQ(log, std::vector<std::string>{"OnImport"});
  QMenu* documents_menu = hub.Menus().Menu().GetSubMenu(1)->Menu();
  emit documents_menu->aboutToShow();
  EXPECT_TRUE(FrameMenus::FindAction(documents_menu, kIdImport)->isEnabled());
  EXPECT_FALSE(FrameMenus::FindAction(documents_menu, kIdCheckOut)->isEnabled());
  // The message area, started after the others, answers for its menu items too.
  RecordingMessageCommands messages(log);
  messages.enabled.set(74);
  hub.SetMessageCommands(&messages);
  QMenu* messages_menu = hub.Menus().Menu().GetSubMenu(2)->Menu();
  emit messages_menu->aboutToShow();
  EXPECT_TRUE(FrameMenus::FindAction(messages_menu, kIdMessageMarkAsRead)->isEnabled());
  EXPECT_FALSE(FrameMenus::FindAction(messages_menu, kIdMessageFlag)->isEnabled());
  EXPECT_TRUE(FrameMenus::FindAction(documents_menu, kIdImport)->isEnabled());

  hub.OnCommand(kIdStatusWindow, false);
  EXPECT_TRUE(hub.Menus().IsStatusWindowShown());
}

TEST(FrameCommandHubTest, ContextMenuDefaultsFollowTheUserDataAndTheSelectedUsersPresence) {
  QMainWindow frame;
  bool busy = false;
  SessionFacts frame_facts;
  FrameHooks hooks;
  hooks.busy = [&busy]() -> bool& { return busy; };
  hooks.read_frame_facts = [&frame_facts](SessionFacts& facts) {
    facts.connection = frame_facts.connection;
    facts.central_exists = true;
  };
  hooks.central = [] { return static_cast<CCentralInterface*>(nullptr); };
  hooks.host = [] { return static_cast<CHostView*>(nullptr); };
  FrameCommandHub hub(&frame, hooks);
  QTemporaryDir templates;
  ASSERT_TRUE(hub.Install(templates.path()));
  CommandLog log;
  RecordingDocumentCommands documents(log);
  RecordingUserListCommands users(log);
  hub.SetAreas(&documents, nullptr, nullptr, &users, nullptr);
  QMenu* documents_menu = hub.Menus().Menu().GetSubMenu(1)->Menu();
  QMenu* messages_menu = hub.Menus().Menu().GetSubMenu(2)->Menu();
  auto default_of = [](QMenu* menu) {
    return menu->defaultAction() != nullptr ? menu->defaultAction()->data().toUInt() : 0u;
  };

  // Without cached options: no document default, "View" for messages.
  documents.default_command = 23;
  hub.SetContextMenuDefaults(nullptr, true);
  EXPECT_EQ(default_of(documents_menu), 0u);
  EXPECT_EQ(default_of(messages_menu), static_cast<uint32_t>(kIdViewMessage));
  COptions options;
  const struct {
    int32_t document_default;
    int32_t message_double_click;
    bool online;
    uint32_t document_item, message_item;
  } kCases[] = {
      {23, 1, true, kIdEditDocument, kIdReply},
      {30, 2, true, kIdViewDocument, kIdReplyAll},
      {30, 1, false, kIdViewDocument, kIdViewMessage},  // offline: the option is not used
      {7, 0, true, kIdViewDocument, kIdViewMessage},    // another command leaves the default
  };
  for (const auto& c : kCases) {
    documents.default_command = c.document_default;
    options.MessageDoubleClickAction = c.message_double_click;
    hub.SetContextMenuDefaults(&options, c.online);
    EXPECT_EQ(default_of(documents_menu), c.document_item) << c.document_default;
    EXPECT_EQ(default_of(messages_menu), c.message_item) << c.message_double_click;
  }

  // The user list's menu: chat with a present other user, else a message; nothing offline.
  QMenu user_menu;
  user_menu.addAction("&New Chat")->setData(static_cast<uint32_t>(kIdNewChat));
  user_menu.addAction("&New Message")->setData(static_cast<uint32_t>(kIdComposeNewMessage));
  users.present = {"amy"};
  users.unknown = {"ghost"};
  frame_facts.connection = kOffline;
  users.selected = {"amy"};
  hub.SetUserContextMenuDefault(&user_menu);
  EXPECT_EQ(default_of(&user_menu), 0u);
  frame_facts.connection = kOnline;
  const struct {
    std::vector<std::string> selected;
    uint32_t item;
  } kUsers[] = {
      {{"amy", "bob"}, kIdNewChat},
      {{"bob", "amy"}, kIdComposeNewMessage},  // the first selected row decides
      {{"ghost"}, kIdComposeNewMessage},       // not readable
      {{}, kIdComposeNewMessage},
  };
  for (const auto& c : kUsers) {
    users.selected = c.selected;
    hub.SetUserContextMenuDefault(&user_menu);
    EXPECT_EQ(default_of(&user_menu), c.item) << ::testing::PrintToString(c.selected);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
