#include "app/shell/commands/frame_command_hub.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

#include "app/testing/recording_command_targets.h"

namespace vaulder_app {
namespace {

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
  EXPECT_EQ(frame.menuBar()->actions().size(), 6);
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

  hub.OnCommand(kIdStatusWindow, false);
  EXPECT_TRUE(hub.Menus().IsStatusWindowShown());
}

}  // namespace
}  // namespace vaulder_app
