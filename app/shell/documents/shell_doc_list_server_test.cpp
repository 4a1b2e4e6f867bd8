// The document list as a person works it, in the program's frame against the in-process test
// server with the documents office (one office, one server and one login for the suite; user02
// holds the server as a second client and uploads the content of two added documents): a right
// click on a row opens menu 40 with the frame's enabling and its Jump to Folder selects the row
// in its folder; a double click asks DoubleClickDialog and views the document, on a Notes or
// Tasks image it opens the notes or the tasks; a rename in place opens the properties with the
// new name, which reaches the server; two rows dragged onto a folder of the filter tree move
// there; Tab goes to the filter tree. A document on disk for viewing is removed from disk when
// its properties ask so; a document open for editing cannot be rolled back on its versions
// page, and the answer of a rollback the server made of it keeps its work file.
// Between running instances (another instance played by a socket beside the frame's): rows or a
// folder of the filter tree dragged out of the program reach the instance they are dropped on
// as Export to Office sends them; another instance's drag dropped on the frame asks its source,
// and neither that nor Export to Office's listing and questions hold the window, whatever the
// other process does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/internal_command.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/edits/doc_move.h"
#include "app/documents/edits/move_documents_dialog.h"
#include "app/documents/properties/properties_basic_info.h"
#include "app/documents/properties/properties_notes.h"
#include "app/documents/properties/properties_tasks.h"
#include "app/documents/properties/properties_versions.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_workflow.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/busy_guard.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/shell_doc_edits.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/inter_office/inter_office_drag.h"
#include "app/shell/inter_office/inter_office_socket.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/documents_server.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "app/testing/prompt_answerer.h"
#include "app/testing/silent_listener.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/testing/gui_pause_probe.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/process_launcher.h"
#include "testing/server/client_records.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using Ids = std::vector<uint64_t>;

constexpr int kWaitMs = 60000;
constexpr int32_t kDocuments = 10;
constexpr uint32_t kAllDocuments = 102;
// user01's document in user01's backups folder, with two versions of content user02 uploaded.
constexpr uint64_t kOwn = kDocuments + 1;
// user02's document in Office\Shared, user01 an author, with one version of content.
constexpr uint64_t kShared = kDocuments + 2;

class DocListServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_doc_list_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    // Two documents more with real content (the office's own versions hold none a client could
    // rebuild), uploaded by user02: user01's and user02's.
    b_ = new LoggedInEngine(DocumentsOfficeWithTwoMore(kDocuments, "vaulder_doc_list_b"));
    ASSERT_EQ(b_->failure(), "");
    uint32_t version = 0;
    for (const uint64_t id : {kOwn, kOwn, kShared}) {
      ASSERT_TRUE(UploadDocument(*b_, id, vaulder::stream_testing::RandomBytes(30000, id + version),
                                 version));
    }
    session_ = new ProgramSession(*home_, *b_, "user01", home_->root() / "data");
    ASSERT_TRUE(session_->WaitForLogin(kWaitMs));
  }
  static void TearDownTestSuite() {
    if (session_ != nullptr) EXPECT_TRUE(session_->End(kWaitMs));
    delete session_;
    session_ = nullptr;
    delete b_;
    b_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_NE(session_, nullptr);
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::SetLauncher(&launcher_);
    ASSERT_TRUE(Docs().IsStarted());
    // The login's own work (read marks, downloads) has ended: the commands are what they are.
    ASSERT_TRUE(WaitFor([] { return Idle(); }));
    Frame().Central()->SetFilter(kAllDocuments);
  }
  void TearDown() override {
    EXPECT_TRUE(WaitFor([&] { return Idle(); }));
    vaulder_gui::SetLauncher(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  static CMainFrame& Frame() { return session_->Frame(); }
  static ShellDocuments& Documents() { return session_->Program().Documents(); }
  static CDocInterface& Docs() { return Documents().Interface(); }
  static vaulder_gui::CCipherListCtrl& List() { return *Documents().List().List(); }
  static CHostTreeView& Tree() { return Frame().HostView()->TreePane(); }
  static bool Idle() {
    return Frame().Central()->Queue().IsEmpty() && !Frame().IsWaitingForServer();
  }
  Ids Filter(uint32_t filter_id) {
    std::vector<int64_t> found;
    Tree().GetObjIDsInFilter(filter_id, found, false);
    return Ids(found.begin(), found.end());
  }
  static QPoint CellPoint(uint64_t id, int column) {
    const int32_t row = List().Cells().FindRowByUserData(static_cast<int64_t>(id));
    return List().visualRect(List().Cells().index(row, column)).center();
  }
  // A double click as the window system delivers one: press, release, press with the double
  // click, release.
  static void DoubleClick(uint64_t id, int column) {
    QWidget* viewport = List().viewport();
    const QPoint at = CellPoint(id, column);
    const QPoint global = viewport->mapToGlobal(at);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
  }
  void Select(const Ids& ids) {
    QItemSelectionModel* selection = List().selectionModel();
    selection->clearSelection();
    for (const uint64_t id : ids) {
      const int32_t row = List().Cells().FindRowByUserData(static_cast<int64_t>(id));
      ASSERT_GE(row, 0) << id;
      selection->select(List().Cells().index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    const int32_t first = List().Cells().FindRowByUserData(static_cast<int64_t>(ids.front()));
    selection->setCurrentIndex(List().Cells().index(first, 0), QItemSelectionModel::NoUpdate);
  }
  // The header's name and folders user02's client holds of `id`.
  static bool HeldByB(uint64_t id, std::string& name, std::vector<std::string>& folders) {
    vaulder_object_info info;
    if (!b_->engine().get_object_info(id, vaulder_object_info::kHeader, info)) return false;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr) return false;
    name = header->GetLeadingString();
    folders = header->GetPathFolders();
    return true;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  // ---- Between two running instances ----
  // Whether the document's content is held here (what an inter-office copy sends).
  static bool Held(uint64_t id) {
    vaulder_object_info info;
    return Docs().GetObjectInfo(info, id, vaulder_object_info::kVersionSummary, true) &&
           info.get_last_synchronized_version_id() >= info.get_last_complete_version_id() &&
           info.get_last_complete_version_id() > 0;
  }
  static std::string OwnSocket() { return (home_->root() / "socket").string(); }
  // Another instance's socket name beside the frame's.
  static std::string Beside(const std::string& pid) {
    return (home_->root() / (std::string(kInterOfficeSocketName) + "-" + pid)).string();
  }
  // The instance the drag was dropped on asks the frame to send, as its frame does: the drag's
  // token and its own socket. Runs the request on a thread of its own while this one serves.
  static bool AskToSend(const std::map<QString, QByteArray>& drag, const std::string& target) {
    const auto found = drag.find(QString::fromLatin1(kDropMimeType));
    if (found == drag.end()) return false;
    const QByteArray& data = found->second;
    const qsizetype zero = data.indexOf('\0');
    EXPECT_EQ(data.left(zero).toStdString(), OwnSocket()) << "the drag names its source";
    std::vector<uint8_t> request(data.begin() + zero + 1, data.end());
    request.push_back(0);
    request.insert(request.end(), target.begin(), target.end());
    std::future<bool> asked = std::async(std::launch::async, [request] {
      return SendInterOfficeDropped(OwnSocket(), request, kWaitMs);
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    return asked.get();
  }
  // A mouse event on `widget` at the global point.
  static void Mouse(QWidget* widget, QEvent::Type type, const QPoint& global,
                    Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // Pressed at `start`, moved a little, then beyond the program's windows with the button held.
  static void DragOut(QWidget* widget, const QPoint& start) {
    const QPoint global = widget->mapToGlobal(start);
    const QRect frame = Frame().frameGeometry();
    const QPoint outside(frame.right() + 200, frame.bottom() + 200);
    ASSERT_EQ(QApplication::topLevelAt(outside), nullptr);
    Mouse(widget, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseMove, global + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    Mouse(widget, QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  static ProgramSession* session_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::RecordingProcessLauncher launcher_;  // no viewer or editor is started
};
FrameTestHome* DocListServerTest::home_ = nullptr;
LoggedInEngine* DocListServerTest::b_ = nullptr;
ProgramSession* DocListServerTest::session_ = nullptr;

// Every visible modal widget of type T gets `act` once as it shows.
template <class T>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(T&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* shown = dynamic_cast<T*>(widget);
        if (shown == nullptr || !shown->isVisible() || shown == last_) continue;
        last_ = shown;
        ++count;
        act_(*shown);
      }
    });
    timer_.start(10);
  }
  int count = 0;

 private:
  std::function<void(T&)> act_;
  T* last_ = nullptr;
  QTimer timer_;
};

// One item of a menu as a person sees it.
struct MenuItem {
  std::string text;
  uint32_t id = 0;  // 0 for a separator or a submenu
  bool enabled = false;
  bool operator==(const MenuItem& other) const { return text == other.text && id == other.id; }
};

std::vector<MenuItem> ItemsOf(QMenu& menu) {
  std::vector<MenuItem> items;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      items.push_back({"-", 0, false});
    } else if (action->menu() != nullptr) {
      // Its items get their states as it opens.
      emit action->menu()->aboutToShow();
      items.push_back({action->text().toStdString() + " >", 0, action->isEnabled()});
      for (MenuItem& item : ItemsOf(*action->menu())) {
        item.text = "  " + item.text;
        items.push_back(item);
      }
    } else {
      items.push_back({action->text().toStdString(), action->data().toUInt(), action->isEnabled()});
    }
  }
  return items;
}

TEST_F(DocListServerTest, ARightClickOnARowOpensMenu40WithTheFramesEnablingAndJumpsToTheFolder) {
  Select({kShared});
  std::vector<MenuItem> shown;
  std::map<uint32_t, bool> frame_enabling;  // each item's command as the frame enables it
  std::string default_item;
  QPointer<QMenu> opened;
  const QPoint at = CellPoint(kShared, kDocColName);
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || menu == opened) return;
    opened = menu;
    shown = ItemsOf(*menu);
    for (const MenuItem& item : shown) {
      int32_t number = -1;
      if (item.id != 0 && GetInternalCommand(item.id, number)) {
        frame_enabling[item.id] = Documents().IsCommandEnabled(number);
      }
    }
    default_item = menu->defaultAction() != nullptr ? menu->defaultAction()->text().toStdString()
                                                    : std::string();
    // The open menu holds the mouse: the right button's release reaches it, not the list.
    QTest::mouseRelease(menu, Qt::RightButton, Qt::NoModifier,
                        menu->mapFromGlobal(List().viewport()->mapToGlobal(at)));
    // The chosen item goes the frame's route: Jump to Folder.
    for (QAction* action : menu->actions()) {
      if (action->data().toUInt() == kIdJumpToFolder) action->trigger();
    }
  });
  look.start(10);
  // The right button's press, then the context menu event the window system sends with it.
  QTest::mousePress(List().viewport(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
  QApplication::sendEvent(List().viewport(), &click);
  look.stop();
  ASSERT_FALSE(shown.empty()) << "the menu opened";

  const std::vector<MenuItem> expected = {
      {"&Edit", kIdEditDocument},
      {"&View", kIdViewDocument},
      {"&Work with Latest Version", kIdWorkWithLatestVersion},
      {"-", 0},
      {"Check &Out", kIdCheckOut},
      {"Check &In", kIdCheckIn},
      {"&Undo Check Out", kIdUndoCheckOut},
      {"-", 0},
      {"&Jump to Folder", kIdJumpToFolder},
      {"-", 0},
      {"Send Email Notifi&cation...", kIdDocumentEmailNotification},
      {"-", 0},
      {"&Properties...", kIdProperties},
      {"&Sharing...", kIdSharing},
      {"Ve&rsions...", kIdVersions},
      {"&Audit...", kIdDocumentAudit},
      {"-", 0},
      {"&Notes...", kIdNotes},
      {"&Tasks...", kIdTasks},
      {"-", 0},
      {"&Flag...", kIdDocumentFlag},
      {"Mar&k as Read", kIdDocumentMarkAsRead},
      {"-", 0},
      {"Down&load", kIdDownload},
      {"-", 0},
      {"&Move...", kIdMove},
      {"Cop&y...", kIdCopy},
      {"-", 0},
      {"&Delete", kIdDocumentDelete},
      {"-", 0},
      {"More >", 0},
      {"  Compare Chan&ges", kIdCompareChanges},
      {"  -", 0},
      {"  Restore &Deleted Document", kIdRestoreDeletedDocument},
      {"  -", 0},
      {"  O&verride Check Out", kIdOverrideCheckOut},
      {"  &Lock Information", kIdLockInformation},
      {"  -", 0},
      {"  &Remove Local Copy", kIdRemoveLocalCopy},
      {"  -", 0},
      {"  E&xport...", kIdExport},
      {"  Export to O&ffice...", kIdExportToOffice},
      {"  &Archive...", kIdDocumentArchive},
      {"  E&mail...", kIdEmail},
  };
  ASSERT_EQ(shown, expected);
  // Each item as the frame enables it: the document's own rules, nothing held back.
  for (const MenuItem& item : shown) {
    if (item.id == 0) continue;
    ASSERT_EQ(frame_enabling.count(item.id), 1u) << item.text;
    EXPECT_EQ(item.enabled, frame_enabling[item.id]) << item.text;
  }
  const auto enabled = [&](uint32_t id) {
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [id](const MenuItem& item) { return item.id == id; });
    return found != shown.end() && found->enabled;
  };
  for (const uint32_t on : {kIdViewDocument, kIdProperties, kIdVersions, kIdSharing,
                            kIdDocumentAudit, kIdNotes, kIdTasks, kIdCheckOut, kIdJumpToFolder}) {
    EXPECT_TRUE(enabled(on)) << on;
  }
  for (const uint32_t off : {kIdCheckIn, kIdUndoCheckOut, kIdCompareChanges,
                             kIdRestoreDeletedDocument, kIdOverrideCheckOut, kIdLockInformation}) {
    EXPECT_FALSE(enabled(off)) << off;
  }
  // The double-click option asks each time: no item is the default.
  EXPECT_EQ(default_item, "");

  // Jump to Folder showed Office/Shared with the document the current row and the one
  // selected, not only in view.
  const uint32_t folder = Tree().GetPathID({QStringLiteral("Office"), QStringLiteral("Shared")});
  ASSERT_NE(folder, 0u);
  ASSERT_TRUE(WaitFor([&] { return Docs().GetCurrentFilter() == folder; }));
  EXPECT_EQ(List().Cells().GetRowUserData(List().currentIndex().row()),
            static_cast<int64_t>(kShared));
  QTest::qWait(50);  // whatever the jump left queued runs first
  EXPECT_EQ(Documents().List().GetSelectedIds(),
            std::vector<int64_t>{static_cast<int64_t>(kShared)});
  // Tab from the list goes to the filter tree.
  List().setFocus();
  QApplication::setActiveWindow(&Frame());
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().hasFocus(); }, 5000));
  QTest::keyClick(&List(), Qt::Key_Tab);
  EXPECT_TRUE(Tree().HasFocus());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocListServerTest, ADoubleClickAsksTheDefaultAndTheNotesAndTasksImagesOpenTheirPages) {
  // On the name: the double-click question, View, and the document opens read-only.
  Select({kShared});
  bool view_enabled = false;
  bool edit_enabled = false;
  WhenShown<DoubleClickDialog> ask([&](DoubleClickDialog& dialog) {
    view_enabled = dialog.Button(kPromptView)->isEnabled();
    edit_enabled = dialog.Button(kPromptEdit)->isEnabled();
    dialog.Button(kPromptView)->click();
  });
  DoubleClick(kShared, kDocColName);
  ASSERT_TRUE(WaitFor([&] { return !launcher_.launched.empty() && Idle(); }))
      << ::testing::PrintToString(Boxes());
  EXPECT_EQ(ask.count, 1);
  EXPECT_EQ(view_enabled, Docs().IsCommandEnabledForObject(kShared, 30));
  EXPECT_EQ(edit_enabled, Docs().IsCommandEnabledForObject(kShared, 23));
  EXPECT_TRUE(view_enabled);
  EXPECT_TRUE(Docs().IsOnDiskForViewing(kShared));
  EXPECT_FALSE(Docs().IsBeingEdited(kShared));

  // On the Notes image (every document of the office has notes): its notes page. View keeps it
  // read-only, with no lock. user02's document in user01's documents, user01 an author.
  const uint64_t noted = 6;
  Select({noted});
  const int32_t noted_row = List().Cells().FindRowByUserData(noted);
  ASSERT_GE(noted_row, 0);
  ASSERT_GE(List().Cells().GetItemImage(noted_row, kDocColNotes), 0);
  std::string notes_title;
  WhenShown<CDocNotesDlg> notes([&](CDocNotesDlg& page) {
    notes_title = page.windowTitle().toStdString();
    page.reject();
  });
  ask.count = 0;
  DoubleClick(noted, kDocColNotes);
  ASSERT_TRUE(WaitFor([&] { return notes.count == 1 && Idle(); }))
      << ::testing::PrintToString(Boxes());
  EXPECT_EQ(ask.count, 1);
  EXPECT_EQ(notes_title.rfind("Vaulder - ", 0), 0u) << notes_title;

  // On the Tasks image: Edit locks the document for the tasks page; Cancel unlocks it.
  WhenShown<DoubleClickDialog> edit(
      [](DoubleClickDialog& dialog) { dialog.Button(kPromptEdit)->click(); });
  bool locked_while_open = false;
  WhenShown<CDocTasksDlg> tasks([&](CDocTasksDlg& page) {
    vaulder_object_info lock;
    locked_while_open = Docs().GetObjectInfo(lock, noted, vaulder_object_info::kLock, true) &&
                        lock.get_is_locked_locally();
    page.reject();
  });
  DoubleClick(noted, kDocColTasks);
  ASSERT_TRUE(WaitFor([&] {
    vaulder_object_info lock;
    return tasks.count == 1 && Idle() &&
           Docs().GetObjectInfo(lock, noted, vaulder_object_info::kLock, true) &&
           !lock.get_is_locked();
  })) << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(locked_while_open);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocListServerTest, ARenameInPlaceOpensThePropertiesWithTheNewNameWhichReachesTheServer) {
  // A document user01 manages, in user01's backups.
  const uint64_t id = 7;
  const uint32_t backups = Tree().GetPathID({QStringLiteral("user01's backups")});
  ASSERT_NE(backups, 0u);
  Frame().Central()->SetFilter(backups);
  ASSERT_TRUE(WaitFor([&] { return Docs().GetCurrentFilter() == backups; }));
  Select({id});
  List().setFocus();
  QTest::keyClick(&List(), Qt::Key_F2);
  ASSERT_TRUE(Documents().List().IsLabelEditing());
  EXPECT_EQ(Documents().List().LabelEditor()->text(), "document 7.txt");
  std::string proposed;
  bool modified = false;
  WhenShown<CDocBasicInfoDlg> page([&](CDocBasicInfoDlg& dialog) {
    proposed = dialog.NameEdit()->text().toStdString();
    modified = dialog.IsModified();
    dialog.OkButton()->click();
  });
  Documents().List().LabelEditor()->setText(QStringLiteral("  renamed 7.txt "));
  QTest::keyClick(Documents().List().LabelEditor(), Qt::Key_Return);
  // The list's own text waits for the server.
  EXPECT_EQ(List().Cells().GetItemText(List().Cells().FindRowByUserData(id), kDocColName),
            "document 7.txt");
  std::string name;
  std::vector<std::string> folders;
  ASSERT_TRUE(WaitFor([&] {
    return HeldByB(id, name, folders) && name == "renamed 7.txt" && Idle();
  })) << name
      << " " << ::testing::PrintToString(Boxes());
  EXPECT_EQ(page.count, 1);
  EXPECT_EQ(proposed, "renamed 7.txt");
  EXPECT_TRUE(modified) << "a proposed name is a change";
  EXPECT_EQ(folders, (std::vector<std::string>{"user01's backups"}));
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocListServerTest, TwoRowsDraggedOntoAFolderOfTheTreeMoveThere) {
  // The two documents user01 manages in Office\Shared\Plans, onto Users\user01's documents.
  const Ids moved = {1, 9};
  Select(moved);
  const QStringList target = {QStringLiteral("Users"), QStringLiteral("user01's documents")};
  vaulder_gui::TreeItem item = 0;
  ASSERT_TRUE(Tree().Folders().FindPath(target, item));
  QTreeView& tree = Tree().Tree();
  tree.scrollTo(Tree().Items().IndexOf(item));
  const QPoint drop =
      tree.viewport()->mapToGlobal(tree.visualRect(Tree().Items().IndexOf(item)).center());
  QString dialog_start;
  QString dialog_title;
  WhenShown<MoveDocumentsDialog> answer([&](MoveDocumentsDialog& dialog) {
    dialog_title = dialog.windowTitle();
    dialog_start = dialog.Edit()->text();
    dialog.OkButton()->click();
  });
  QWidget* viewport = List().viewport();
  const QPoint start = CellPoint(moved[0], kDocColName);
  const auto send = [viewport](QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                               Qt::MouseButtons buttons) {
    QMouseEvent event(type, viewport->mapFromGlobal(global), global, button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, viewport->mapToGlobal(start + QPoint(0, 30)), Qt::NoButton,
       Qt::LeftButton);
  ASSERT_TRUE(Documents().List().IsDragging());
  send(QEvent::MouseMove, drop, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor) << "a folder takes the drop";
  send(QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Documents().List().IsDragging());
  ASSERT_TRUE(WaitFor([&] {
    for (const uint64_t id : moved) {
      std::string name;
      std::vector<std::string> folders;
      if (!HeldByB(id, name, folders) ||
          folders != std::vector<std::string>{"Users", "user01's documents"}) {
        return false;
      }
    }
    return Idle();
  })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(dialog_title, QStringLiteral("Vaulder - Move Documents"));
  EXPECT_EQ(dialog_start, QStringLiteral("Users/user01's documents"));
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocListServerTest, AViewedCopyLeavesForThePropertiesAndAnEditedDocumentIsNeverRolledBack) {
  const uint32_t backups = Tree().GetPathID({QStringLiteral("user01's backups")});
  ASSERT_NE(backups, 0u);
  Frame().Central()->SetFilter(backups);
  ASSERT_TRUE(WaitFor([&] { return Docs().GetCurrentFilter() == backups; }));
  Select({kOwn});

  // Viewed: a read-only copy on disk. Properties asks to remove it; Yes wipes it and the page
  // opens editable (user01 manages the document).
  Frame().Commands()->OnCommand(kIdViewDocument, false);
  ASSERT_TRUE(WaitFor([&] { return !launcher_.launched.empty() && Idle(); }))
      << ::testing::PrintToString(Boxes());
  std::string copy;
  ASSERT_TRUE(Docs().IsOpenForViewing(kOwn, &copy));
  ASSERT_TRUE(fs::exists(copy));
  bool name_read_only = true;
  WhenShown<CDocBasicInfoDlg> properties([&](CDocBasicInfoDlg& page) {
    name_read_only = page.NameEdit()->isReadOnly();
    page.reject();
  });
  boxes_.SetNextAnswer(QMessageBox::Yes);
  Frame().Commands()->OnCommand(kIdProperties, false);
  ASSERT_TRUE(WaitFor([&] { return properties.count == 1 && Idle(); }))
      << ::testing::PrintToString(Boxes());
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().front().rfind("This document is currently on disk for viewing.", 0), 0u);
  EXPECT_FALSE(Docs().IsOnDiskForViewing(kOwn));
  EXPECT_FALSE(name_read_only);
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(copy); })) << "wiped, not left behind";

  // Edited: the lock, then the work file. Move leaves it; its versions page refuses Rollback.
  launcher_.launched.clear();
  Frame().Commands()->OnCommand(kIdEditDocument, false);
  ASSERT_TRUE(WaitFor([&] { return !launcher_.launched.empty() && Idle(); }))
      << ::testing::PrintToString(Boxes());
  std::string work;
  ASSERT_TRUE(Docs().IsOpenForEditing(kOwn, &work));
  EXPECT_TRUE(Docs().IsBeingEdited(kOwn));
  EXPECT_FALSE(Documents().IsCommandEnabled(57)) << "Move";
  // A check-in whose upload was cut off before it began: its new version stays incomplete on
  // the server, the newest, which a rollback removes.
  vaulder_object_info before;
  ASSERT_TRUE(Docs().GetObjectInfo(before, kOwn, kPartsWorkflow, false));
  auto create = std::make_unique<Action>();
  create->InitCreateVersion(Frame().Central()->NewActionGroupId(), kDocumentObjectType, kOwn,
                            static_cast<int64_t>(before.get_timestamp()), 1, 0,
                            std::make_unique<VaulderDocumentVersionMetadata>(), nullptr, true);
  create->file_path = work;
  create->keep_locked = true;
  ASSERT_TRUE(Frame().Central()->EnqueueAction(std::move(create), true));
  Frame().Central()->PostPumpActions();
  vaulder_object_info info;
  ASSERT_TRUE(WaitFor([&] {
    return Idle() && Docs().GetObjectInfo(info, kOwn, vaulder_object_info::kVersions, true) &&
           info.get_versions().GetSize() == 3;
  })) << ::testing::PrintToString(Boxes());
  const uint32_t incomplete = info.get_versions()[2]->version_id;

  // The versions page refuses the rollback of a document open for editing.
  int pages = 0;
  bool rollback_enabled = true;
  WhenShown<CDocVersionsDlg> versions([&](CDocVersionsDlg& page) {
    ++pages;
    page.List()->setCurrentItem(page.List()->topLevelItem(page.List()->topLevelItemCount() - 2));
    rollback_enabled = page.Button(CDocVersionsDlg::kRollback)->isEnabled();
    if (rollback_enabled) {
      // What a person could click while the rule let it: the rollback, then OK.
      page.Button(CDocVersionsDlg::kRollback)->click();
      page.OkButton()->click();
    } else {
      page.reject();
    }
  });
  const size_t boxes_before = boxes_.shown().size();
  Frame().Commands()->OnCommand(kIdVersions, false);
  ASSERT_TRUE(WaitFor([&] { return pages == 1 && Idle(); })) << ::testing::PrintToString(Boxes());
  EXPECT_FALSE(rollback_enabled);
  EXPECT_EQ(boxes_.shown().size(), boxes_before);

  // The answer of a rollback the server made of it all the same (queued as the versions page
  // queues one) is told, and the work file stays as the user left it.
  auto roll_back = std::make_unique<Action>();
  roll_back->InitRollBackVersion(Frame().Central()->NewActionGroupId(), kDocumentObjectType, kOwn,
                                 true, incomplete, nullptr);
  roll_back->progress_text = "Rolling back versions...";
  roll_back->completion_text = "Version rollback complete";
  ASSERT_TRUE(Frame().Central()->EnqueueAction(std::move(roll_back), true));
  Frame().Central()->PostPumpActions();
  ASSERT_TRUE(WaitFor([&] { return boxes_.shown().size() > boxes_before && Idle(); }))
      << ::testing::PrintToString(Boxes());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "The following document was rolled back on the server while you have it checked out "
            "for editing:\n\ndocument 11.txt\n\nThe file you are editing has been kept on disk as "
            "it is.");
  EXPECT_TRUE(Docs().IsBeingEdited(kOwn));
  EXPECT_TRUE(fs::exists(work));
  vaulder_object_info after;
  ASSERT_TRUE(Docs().GetObjectInfo(after, kOwn, vaulder_object_info::kVersions, false));
  EXPECT_EQ(after.get_versions().GetSize(), 2) << "the server removed the incomplete version";

  // The lock ends the test: Undo Check Out gives the file up.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  Frame().Commands()->OnCommand(kIdUndoCheckOut, false);
  EXPECT_TRUE(WaitFor([&] { return !Docs().IsBeingEdited(kOwn) && Idle(); }))
      << ::testing::PrintToString(Boxes());
}

// ---- Between two running instances --------------------------------------------------------

// A document as an inter-office copy names it: its folder path and name.
std::string PathOf(const VaulderDocument& header) {
  std::string path;
  for (const std::string& folder : header.GetPathFolders()) path += folder + "\\";
  return path + header.GetLeadingString();
}

// Another running instance of this user as the frame meets it: its socket at `path`, accepting
// an export, its hand-over reading the copy the frame wrote, its "dropped" requests recorded.
class OtherInstance {
 public:
  explicit OtherInstance(const std::string& path) {
    InterOfficeListener::Handlers handlers;
    handlers.accept = [] { return 1; };
    handlers.hand_over = [this](const std::string&, const std::vector<uint8_t>& data) {
      const std::string folder(data.begin(), std::find(data.begin(), data.end(), uint8_t{0}));
      std::unique_ptr<VaulderInterOfficeDocuments> copy;
      if (!VaulderInterOfficeDocuments::LoadFromFile(folder, copy)) return 0;
      for (int32_t i = 0; i < copy->GetCount(); ++i) {
        received.push_back(PathOf(copy->Get(i).GetDocument()));
      }
      return 1;
    };
    handlers.title = [] { return std::string("Vaulder - user01 - Brightwater Office"); };
    handlers.dropped = [this](const std::vector<uint8_t>& data) {
      dropped.emplace_back(data.begin(), data.end());
      return 1;
    };
    listener_ = std::make_unique<InterOfficeListener>(path, std::move(handlers));
    listening = listener_->Listen();
  }
  const std::string& Path() const { return listener_->Path(); }

  bool listening = false;
  std::vector<std::string> received;  // the documents of each hand-over
  std::vector<std::string> dropped;

 private:
  std::unique_ptr<InterOfficeListener> listener_;
};

TEST_F(DocListServerTest, RowsOrAFolderDraggedOutOfTheProgramReachTheInstanceTheyAreDroppedOn) {
  // The two documents with content, held here; document 11 moved into a folder of its own,
  // "Handed Over", in its sub-folder "Shared".
  const std::vector<uint64_t> sent = {kOwn, kShared};
  ASSERT_TRUE(Documents().Operations().Downloads().DownloadDocuments(&Frame(), sent, false, true,
                                                                     nullptr) ||
              std::all_of(sent.begin(), sent.end(), Held));
  ASSERT_TRUE(WaitFor([&] { return std::all_of(sent.begin(), sent.end(), Held) && Idle(); }))
      << ::testing::PrintToString(Boxes());
  const QStringList folder = {QStringLiteral("Handed Over")};
  {
    WhenShown<MoveDocumentsDialog> answer([](MoveDocumentsDialog& dialog) {
      dialog.Edit()->setText(QStringLiteral("Handed Over/Shared"));
      dialog.OkButton()->click();
    });
    ASSERT_TRUE(Documents().Edits().Move().MoveDocuments({kOwn}, nullptr, {}, {}))
        << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(WaitFor([&] { return Idle() && answer.count == 1; }));
  }
  std::vector<int64_t> in_folder;
  Tree().GetObjIDsInPath(folder, in_folder, true);
  ASSERT_EQ(in_folder, std::vector<int64_t>{static_cast<int64_t>(kOwn)});

  OtherInstance other(Beside("900"));
  ASSERT_TRUE(other.listening);
  RecordingDesktopDrag& desktop = session_->Desktop();
  const struct {
    const char* what;
    bool folder;
    // On X11 the other instance asks while the source still waits for the drop's end, or
    // after it.
    bool asked_while_dragging;
  } cases[] = {
      {"two rows, asked after the drag", false, false},
      {"a folder with its sub-folder, asked during the drag", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Frame().Central()->SetFilter(kAllDocuments);
    other.received.clear();
    desktop.drags.clear();
    std::optional<bool> asked;
    const auto ask = [&] { asked = AskToSend(desktop.drags.back(), other.Path()); };
    desktop.during = c.asked_while_dragging ? std::function<void()>(ask) : nullptr;
    if (c.folder) {
      vaulder_gui::TreeItem item = 0;
      ASSERT_TRUE(Tree().Folders().FindPath(folder, item));
      QTreeView& tree = Tree().Tree();
      tree.scrollTo(Tree().Items().IndexOf(item));
      boxes_.SetNextAnswer(QMessageBox::Yes);
      DragOut(tree.viewport(), tree.visualRect(Tree().Items().IndexOf(item)).center());
      EXPECT_FALSE(Tree().IsDragging()) << "the tree's own drag ended";
      EXPECT_EQ(Docs().GetCurrentFilter(), Tree().GetPathID(folder)) << "the drag selected it";
    } else {
      Select(sent);
      DragOut(List().viewport(), CellPoint(kOwn, kDocColName));
      EXPECT_FALSE(Documents().List().IsDragging());
    }
    ASSERT_EQ(desktop.drags.size(), 1u) << "the desktop carried the drag on";
    if (!c.asked_while_dragging) ask();
    desktop.during = nullptr;
    ASSERT_TRUE(asked.has_value());
    EXPECT_TRUE(*asked) << "the frame sends what the drag carried";
    ASSERT_TRUE(WaitFor([&] { return !other.received.empty() && Idle(); }))
        << ::testing::PrintToString(Boxes());
    std::sort(other.received.begin(), other.received.end());
    EXPECT_EQ(other.received,
              (c.folder ? std::vector<std::string>{"Handed Over\\Shared\\document 11.txt"}
                        : std::vector<std::string>{"Handed Over\\Shared\\document 11.txt",
                                                   "Office\\Shared\\document 12.txt"}))
        << "each document with its folder path";
    // The drag's token is spent.
    EXPECT_FALSE(AskToSend(desktop.drags.back(), other.Path()));
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Do you wish to copy all sub-folders as well?"});
}

TEST_F(DocListServerTest, ADropIsTakenFromAnotherInstanceOnlyAndItsSourceNeverHoldsTheWindow) {
  OtherInstance answering(Beside("901"));
  SilentListener full(Beside("902"), true);
  SilentListener silent(Beside("903"), false);
  fs::create_directories(home_->root() / "elsewhere");
  SilentListener outside(
      (home_->root() / "elsewhere" / (std::string(kInterOfficeSocketName) + "-904")).string(),
      false);
  ASSERT_TRUE(answering.listening && full.Ready(true) && silent.Ready(false) &&
              outside.Ready(false));
  const struct {
    const char* what;
    std::string source;
    bool busy;
    bool taken;
  } cases[] = {
      {"an instance that answers", answering.Path(), false, true},
      {"a listener whose backlog is full and that never accepts", full.Path(), false, true},
      {"a listener that never answers", silent.Path(), false, true},
      {"a socket outside the instances' folder", outside.Path(), false, false},
      {"this instance's own drag", OwnSocket(), false, false},
      {"an instance while this frame is busy", answering.Path(), true, false},
  };
  // The desktop hands a drop to the frame, or to a widget inside it that takes drops.
  bool on_frame = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    on_frame = !on_frame;
    QWidget* target = on_frame ? static_cast<QWidget*>(&Frame()) : List().viewport();
    QMimeData mime;
    mime.setData(QString::fromLatin1(kDropMimeType),
                 QByteArray::fromStdString(c.source) + '\0' + QByteArray("token"));
    std::optional<BusyGuard> busy;
    if (c.busy) busy.emplace(Frame().BusyFlag());
    // What the cursor shows over the frame (copy or no-drop), then the drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);
  }
  // The three taken drops ask their sources off the GUI thread, the silent ones until the
  // deadline, while the window goes on.
  EXPECT_EQ(Documents().Drag().Requests().Running(), 3u);
  vaulder_gui::GuiPauseProbe probe;
  ASSERT_TRUE(vaulder_gui::GuiPauseProbe::RunUntil(
      [&] { return Documents().Drag().Requests().Running() == 0; }, kWaitMs));
  EXPECT_LT(probe.LongestPauseMs(), 100);
  EXPECT_EQ(answering.dropped,
            std::vector<std::string>{"token" + std::string(1, '\0') + OwnSocket()});
  EXPECT_TRUE(silent.HasConnection()) << "asked";
  EXPECT_FALSE(outside.HasConnection()) << "never asked";
}

TEST_F(DocListServerTest, ExportToOfficeListsAndAsksOtherInstancesWithoutHoldingTheWindow) {
  // The instances' folder is the owner's alone.
  fs::permissions(home_->root(), fs::perms::owner_all);
  OtherInstance answering(Beside("905"));
  SilentListener full(Beside("906"), true);
  SilentListener silent(Beside("907"), false);
  ASSERT_TRUE(answering.listening && full.Ready(true) && silent.Ready(false));
  std::vector<std::string> listed;
  // The chosen instance has gone silent since it was listed.
  Documents().choose_export_target = [&](const std::vector<InterOfficeInstance>& targets) {
    for (const InterOfficeInstance& target : targets) listed.push_back(target.path);
    return silent.Path();
  };
  Select({2});
  vaulder_gui::GuiPauseProbe probe;
  Frame().Commands()->OnCommand(kIdExportToOffice, false);
  Documents().choose_export_target = nullptr;
  EXPECT_LT(probe.LongestPauseMs(), 100);
  EXPECT_EQ(listed, std::vector<std::string>{answering.Path()});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The target is busy or unavailable."});
  EXPECT_TRUE(answering.received.empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
