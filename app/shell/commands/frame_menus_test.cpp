/*
 * Drives the menus, toolbar and accelerators through a fixture that supplies the session facts and
 * the enable bits of the five command areas. Each test changes those inputs, then emits a popup's
 * signal, runs the event loop or calls a method, and reads the resulting QAction states. Chosen
 * commands end up in `run` as pairs of id and Shift state, so a test can check both what was sent
 * and how often. Popups are opened by emitting aboutToShow by hand, which needs no visible menu.
 * The accelerator test is the one that shows a real window, because shortcuts depend on focus.
 */
#include "app/shell/commands/frame_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

#include "app/shell/commands/frame_input_router.h"
#include "app/testing/recording_command_targets.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/menu_resources.h"
#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/shell_utilities.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// Hands out whatever the test last put in `facts` and counts the requests, which is how the
// toolbar test tells one coalesced update from several.
class CountingFacts final : public SessionFactsSource {
 public:
  void ReadSessionFacts(SessionFacts& out) override {
    ++reads;
    out = facts;
  }
  SessionFacts facts;
  int reads = 0;
};

// The expected item texts are asked from the system at run time, since descriptions differ between
// machines. An unknown type gives an empty string, which the tests assert against before
// comparing.
QString Description(const QString& extension) {
  QString description;
  return vaulder_gui::GetFileTypeDescription(extension, description) ? description : QString();
}

class FrameMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(templates.isValid());
    // In name order: two files of one type, a five-character extension, a four-character
    // one, a file without extension.
    for (const char* name :
         {"1 notes.txt", "2 letter.rtf", "3 more.txt", "4 sheet.xlsx", "5 page.html", "6 noext"}) {
      // Opening for writing is enough to create an empty file; the file closes at the end of each
      // turn, before Load reads the folder.
      QFile file(templates.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The common starting point is online with area 1 active. Tests change these fields later and
    // the menus see the change at their next read, because they hold a reference to `facts`.
    facts.facts.central_exists = true;
    facts.facts.connection = kOnline;
    facts.facts.active_type = 1;
    ASSERT_TRUE(menus.Load(templates.path()));
  }

  // Positions count from zero along the menu bar: 0 is System, 1 Documents and 5 View.
  QMenu* Popup(int position) { return menus.Menu().GetSubMenu(position)->Menu(); }
  QMenu* NewSubmenu() { return menus.Menu().GetSubMenu(1)->GetSubMenu(0)->Menu(); }

  QTemporaryDir templates;
  // Declaration order matters from here on: the recorders take `log`, and `menus` takes the facts,
  // the recorders and a callback that writes to `run`. Being last, `menus` is built after them and
  // destroyed before them.
  CommandLog log;
  CountingFacts facts;
  RecordingDocumentCommands documents{log};
  RecordingMessageCommands messages{log};
  RecordingBackupCommands backup{log};
  RecordingUserListCommands users{log};
  RecordingChatCommands chat{log};
  std::vector<std::pair<uint32_t, bool>> run;
  FrameMenus menus{facts, CommandAreaTests{&documents, &messages, &backup, &users, &chat},
                   [this](uint32_t id, bool shift) { run.emplace_back(id, shift); }};
};

TEST_F(FrameMenusTest, TheMenuBarAndTheNewSubmenu) {
  QStringList entries;
  for (const auto& record : menus.Menu().Records()) entries << record->text;
  EXPECT_EQ(entries, QStringList({"&System", "&Documents", "&Messages", "&Chat", "&Backup", "&View",
                                  "&Help"}));
  // The status popup is the System menu's ninth item.
  QString text;
  ASSERT_TRUE(menus.Menu().GetSubMenu(0)->GetItemText(8, text, vaulder_gui::kMenuByPosition));
  EXPECT_EQ(text, "Change My S&tatus");

  const QString txt = Description("txt"), rtf = Description("rtf");
  // Without a description for either type the list comparison below would prove nothing, so the
  // test stops here.
  ASSERT_FALSE(txt.isEmpty());
  ASSERT_FALSE(rtf.isEmpty());
  QStringList items;
  std::vector<uint32_t> ids;
  for (QAction* action : NewSubmenu()->actions()) {
    items << (action->isSeparator() ? QString("-") : action->text());
    // Separators push an id too, which keeps `ids` in step with `items`: index 2 is the txt type
    // and index 3 the rtf type.
    ids.push_back(action->data().toUInt());
  }
  // One item per type, bound to the file met first; long extensions never appear.
  EXPECT_EQ(items, QStringList({"&Folder...", "-", txt, rtf, "-", " &Other..."}));
  // Type ids count up from 50001 in the order the types are met. The second txt file uses up no
  // id, so rtf gets 50002 and 50003 stays unassigned.
  EXPECT_EQ(ids[2], 50001u);
  EXPECT_EQ(ids[3], 50002u);
  std::string description, extension, template_path;
  ASSERT_TRUE(menus.GetNewTypeText(50001, description));
  EXPECT_EQ(description, txt.toStdString());
  // The lookup runs in two steps, from id to description and from description to files, so the
  // text returned by the first call is the key of the second.
  ASSERT_TRUE(menus.GetNewTypeFiles(description, extension, template_path));
  EXPECT_EQ(extension, ".txt");
  EXPECT_EQ(template_path, templates.filePath("1 notes.txt").toStdString());
  EXPECT_FALSE(menus.GetNewTypeText(50003, description));
  EXPECT_FALSE(menus.GetNewTypeFiles("Nothing of the kind", extension, template_path));
  // The types carry the images of their files.
  EXPECT_FALSE(NewSubmenu()->actions()[2]->icon().isNull());
}

// Opening a popup computes its items' states from the state of that moment.
TEST_F(FrameMenusTest, ItemsTakeTheirStateWhenTheirPopupOpens) {
  // One documents bit is set, so Import comes out enabled while Check Out in the same popup does
  // not.
  documents.enabled.set(17);
  QMenu* system = Popup(0);
  QMenu* documents_menu = Popup(1);
  // A missing item reads as disabled, so a true result also proves that the menu holds the item.
  const auto state = [](QMenu* menu, uint32_t id) {
    QAction* action = FrameMenus::FindAction(menu, id);
    return action != nullptr && action->isEnabled();
  };
  emit system->aboutToShow();
  emit documents_menu->aboutToShow();
  EXPECT_FALSE(state(system, kIdConnect));
  EXPECT_TRUE(state(system, kIdDisconnect));
  EXPECT_TRUE(state(system, kIdOptions));
  EXPECT_TRUE(state(documents_menu, kIdImport));
  EXPECT_FALSE(state(documents_menu, kIdCheckOut));
  EXPECT_TRUE(state(system, kIdAppExit));  // not the update handler's

  // Both inputs change before either popup is reopened, so the next check can show that the old
  // states are kept.
  facts.facts.connection = kDisconnected;
  documents.enabled.reset();
  EXPECT_TRUE(state(system, kIdDisconnect));  // nothing changes until the popup opens again
  emit system->aboutToShow();
  emit documents_menu->aboutToShow();
  EXPECT_TRUE(state(system, kIdConnect));
  EXPECT_FALSE(state(system, kIdDisconnect));
  EXPECT_FALSE(state(documents_menu, kIdImport));
  // A submenu gets its states when it opens itself.
  facts.facts.connection = kOnline;
  documents.enabled.set(15);
  emit NewSubmenu()->aboutToShow();
  EXPECT_TRUE(state(NewSubmenu(), 50001));
  EXPECT_TRUE(state(NewSubmenu(), kIdNewOther));
  EXPECT_TRUE(state(Popup(5), kIdStatusWindow));

  // A chosen item hands its id over, with the Shift state.
  emit documents_menu->triggered(FrameMenus::FindAction(documents_menu, kIdImport));
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].first, uint32_t{kIdImport});
}

TEST_F(FrameMenusTest, TheToolbarIsUpdatedOnceAfterStateChanges) {
  QMainWindow frame;
  QToolBar* bar = frame.addToolBar("Standard");
  ASSERT_TRUE(menus.BuildToolBar(bar));
  // The toolbar definition is loaded a second time as the reference, so the test compares the bar
  // with the resource instead of a copied list of ids.
  vaulder_gui::ZRMenuToolBar definition;
  ASSERT_TRUE(definition.LoadToolbarResource(vaulder_gui::kBitmapFrameToolbar));
  std::vector<uint32_t> ids;
  for (QAction* action : bar->actions())
    ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
  // Separators count as 0 on both sides, so their places are compared along with the commands.
  EXPECT_EQ(ids, std::vector<uint32_t>(definition.Commands().begin(), definition.Commands().end()));
  QAction* search = nullptr;
  QAction* connect_button = nullptr;
  for (QAction* action : bar->actions()) {
    if (action->data().toUInt() == kIdSearch) search = action;
    if (action->data().toUInt() == kIdConnect) connect_button = action;
    if (!action->isSeparator()) EXPECT_FALSE(action->icon().isNull());
  }
  ASSERT_NE(search, nullptr);
  ASSERT_NE(connect_button, nullptr);
  EXPECT_EQ(connect_button->toolTip(), "Connect...");

  // The Search button follows the message search while the messages area is shown.
  messages.enabled.set(83);
  facts.facts.active_type = 2;
  // Building the bar may already have read the facts, so the count is compared with this value and
  // not with zero.
  const int reads = facts.reads;
  for (int i = 0; i < 5; ++i) menus.StateChanged();
  EXPECT_EQ(facts.reads, reads);  // not before control returns to the event loop
  // Runs the pending zero timer. Five StateChanged calls must add exactly one read.
  QCoreApplication::processEvents();
  EXPECT_EQ(facts.reads, reads + 1);
  EXPECT_TRUE(search->isEnabled());
  // The messages bit stays set, so the button can go off only because the active area changed.
  facts.facts.active_type = 1;
  menus.StateChanged();
  QCoreApplication::processEvents();
  EXPECT_FALSE(search->isEnabled());

  facts.facts.active_type = 2;
  // UpdateToolBar works at once, without the event loop. It has to come before trigger(), since a
  // disabled QAction ignores being triggered.
  menus.UpdateToolBar();
  search->trigger();
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].first, uint32_t{kIdSearch});
}

TEST_F(FrameMenusTest, AcceleratorsReachTheContextIds) {
  QMainWindow frame;
  frame.setCentralWidget(new QWidget);
  // A plain QWidget takes no focus by default, and the key clicks below need a focused widget
  // inside the frame.
  frame.centralWidget()->setFocusPolicy(Qt::StrongFocus);
  menus.AddAccelerators(&frame);
  frame.show();
  frame.activateWindow();
  // Window shortcuts fire only in the active window, so the keys must wait until activation has
  // really happened.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  frame.centralWidget()->setFocus();
  QTest::keyClick(frame.centralWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(frame.centralWidget(), Qt::Key_Delete);
  QTest::keyClick(frame.centralWidget(), Qt::Key_Delete, Qt::ShiftModifier);
  // Delete and Shift+Delete share one id and differ in the Shift flag alone; Ctrl+A does not count
  // as Shift.
  EXPECT_EQ(run, (std::vector<std::pair<uint32_t, bool>>{
                     {kIdSelectAll, false}, {kIdDelete, false}, {kIdDelete, true}}));
}

// The backup list's menu is tracked with the frame as its owner: its items follow the backup
// rules when it opens.
TEST_F(FrameMenusTest, TheBackupListMenuFollowsTheBackupRules) {
  vaulder_gui::ZRMenu context;
  ASSERT_TRUE(context.LoadMenuResourceById(56));
  QMenu* popup = context.GetSubMenu(0)->Menu();
  menus.AttachContextMenu(popup);
  emit popup->aboutToShow();
  // With no backup bit set, all four items must be off. This also shows that opening the popup
  // changed them, as new actions start enabled.
  for (const uint32_t id :
       {kIdEditBackupJob, kIdViewBackupReport, kIdDeleteBackupJob, kIdNewBackupJob}) {
    EXPECT_FALSE(FrameMenus::FindAction(popup, id)->isEnabled()) << id;
  }
  // Three bits switch on three of the four items; Delete stays off because the bits are judged
  // item by item.
  backup.enabled.set(86).set(88).set(85);
  emit popup->aboutToShow();
  EXPECT_TRUE(FrameMenus::FindAction(popup, kIdNewBackupJob)->isEnabled());
  EXPECT_TRUE(FrameMenus::FindAction(popup, kIdEditBackupJob)->isEnabled());
  EXPECT_TRUE(FrameMenus::FindAction(popup, kIdViewBackupReport)->isEnabled());
  EXPECT_FALSE(FrameMenus::FindAction(popup, kIdDeleteBackupJob)->isEnabled());
  emit popup->triggered(FrameMenus::FindAction(popup, kIdEditBackupJob));
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].first, uint32_t{kIdEditBackupJob});
}

TEST_F(FrameMenusTest, ContextMenuDefaults) {
  QMenu documents_menu;
  // The id stored as the action's data is what identifies an item; the visible text plays no part.
  for (const uint32_t id : {kIdEditDocument, kIdViewDocument}) {
    documents_menu.addAction(QString::number(id))->setData(id);
  }
  // The order of the cases matters: 45 is not a known default command, so it must leave View in
  // place from the case before it.
  const struct {
    int32_t command;
    uint32_t expected;
  } document_cases[] = {{23, kIdEditDocument}, {30, kIdViewDocument}, {45, kIdViewDocument}};
  for (const auto& c : document_cases) {
    FrameMenus::SetDocumentContextMenuDefault(&documents_menu, c.command);
    ASSERT_NE(documents_menu.defaultAction(), nullptr);
    EXPECT_EQ(documents_menu.defaultAction()->data().toUInt(), c.expected) << c.command;
  }

  QMenu message_menu;
  for (const uint32_t id : {kIdViewMessage, kIdReply, kIdReplyAll}) {
    message_menu.addAction(QString::number(id))->setData(id);
  }
  // With use_option false the option is ignored, so 1 still gives View. The value 7 shows that
  // everything other than 0 and 1 means Reply All.
  const struct {
    bool use_option;
    int32_t option;
    uint32_t expected;
  } message_cases[] = {
      {false, 1, kIdViewMessage}, {true, 0, kIdViewMessage}, {true, 1, kIdReply},
      {true, 2, kIdReplyAll},     {true, 7, kIdReplyAll},
  };
  for (const auto& c : message_cases) {
    FrameMenus::SetMessageContextMenuDefault(&message_menu, c.use_option, c.option);
    EXPECT_EQ(message_menu.defaultAction()->data().toUInt(), c.expected) << c.option;
  }

  vaulder_gui::ZRMenu users_menu;
  ASSERT_TRUE(users_menu.CreatePopupMenu());
  users_menu.AppendItem("New &Chat", 0, kIdNewChatWithUsers);
  users_menu.AppendItem("Compose New &Message", 0, kIdComposeNewMessage);
  QMenu* users_popup = users_menu.Menu();
  // This case must run first, while the menu has no default yet, so that a null default proves
  // nothing was set while offline.
  FrameMenus::SetUserContextMenuDefault(users_popup, false, true);
  EXPECT_EQ(users_popup->defaultAction(), nullptr);
  FrameMenus::SetUserContextMenuDefault(users_popup, true, true);
  EXPECT_EQ(users_popup->defaultAction()->data().toUInt(), uint32_t{kIdNewChatWithUsers});
  FrameMenus::SetUserContextMenuDefault(users_popup, true, false);
  EXPECT_EQ(users_popup->defaultAction()->data().toUInt(), uint32_t{kIdComposeNewMessage});
}

TEST_F(FrameMenusTest, StatusWindowSwitch) {
  std::vector<bool> shown;
  menus.SetStatusWindowSink([&shown](bool show) { shown.push_back(show); });
  menus.ShowStatusWindow(true);
  EXPECT_TRUE(menus.IsStatusWindowShown());
  menus.OnStatusWindow();
  EXPECT_FALSE(menus.IsStatusWindowShown());
  menus.OnStatusWindow();
  // One explicit show and two switches give three calls, each carrying the new state.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(FrameMenus::FindAction(Popup(5), kIdStatusWindow)->isChecked());
  EXPECT_TRUE(menus.OnFrameCommand(kIdStatusWindow, nullptr));
  EXPECT_FALSE(menus.IsStatusWindowShown());
  // Chosen from the menu, the checkable item has toggled its own mark before the command runs:
  // the pane still changes once, and the mark follows it.
  QAction* item = FrameMenus::FindAction(Popup(5), kIdStatusWindow);
  // The pane is hidden here while the mark says shown. A switch that trusted the mark would hide
  // it again, so the expected result is shown.
  item->setChecked(true);
  EXPECT_TRUE(menus.OnFrameCommand(kIdStatusWindow, nullptr));
  EXPECT_TRUE(menus.IsStatusWindowShown());
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(shown.back(), true);

  vaulder_gui::RecordingUrlOpener opener;
  // The recorder takes the place of the installed opener, so no browser starts. It is a local
  // object and must be removed again before the test ends.
  vaulder_gui::SetUrlOpener(&opener);
  EXPECT_TRUE(menus.OnFrameCommand(kIdUsersGuide, nullptr));
  vaulder_gui::SetUrlOpener(nullptr);
  EXPECT_EQ(opener.opened, std::vector<std::string>{UsersGuideUrl().toStdString()});
  EXPECT_TRUE(menus.OnFrameCommand(kIdErrorLog, nullptr));  // no log file: nothing to open
  // Import belongs to the command areas, so the frame reports it as not handled.
  EXPECT_FALSE(menus.OnFrameCommand(kIdImport, nullptr));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
