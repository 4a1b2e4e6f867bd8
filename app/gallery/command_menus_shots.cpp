// Gallery page of the main frame's menus: the Documents menu with the New submenu of the
// templates folder's document types open, the System menu while online as an office security
// officer, the toolbar with its states, and the document list's context menu with its
// default item.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolBar>
#include <vector>

#include "app/gallery/app_gallery.h"
#include "app/shell/commands/frame_menus.h"
#include "app/testing/recording_command_targets.h"

namespace vaulder_app::gallery {
namespace {

class GalleryFacts final : public SessionFactsSource {
 public:
  void ReadSessionFacts(SessionFacts& out) override { out = facts; }
  SessionFacts facts;
};

// The frame and its open popups, each drawn by itself into one picture at its place on the
// screen: a grab of the screen under Xvfb (no window manager) missed a popup mapped late and
// kept what an earlier, closed popup had left there.
QImage Compose(const std::vector<QWidget*>& windows) {
  QRect all;
  for (QWidget* window : windows) all = all.united(window->geometry());
  all.adjust(-4, -4, 4, 4);
  QImage image(all.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  for (QWidget* window : windows) {
    painter.drawPixmap(window->geometry().topLeft() - all.topLeft(), window->grab());
  }
  return image;
}

void ShootPopups(QMainWindow& frame, QMenu* popup, int entry, QMenu* submenu, int sub_entry,
                 const char* name) {
  QMenuBar* bar = frame.menuBar();
  const QRect at = bar->actionGeometry(bar->actions()[entry]);
  popup->popup(bar->mapToGlobal(at.bottomLeft()));
  Settle();
  std::vector<QWidget*> shown = {&frame, popup};
  if (submenu != nullptr) {
    popup->setActiveAction(popup->actions()[sub_entry]);
    Settle();
    const QRect item = popup->actionGeometry(popup->actions()[sub_entry]);
    submenu->popup(popup->mapToGlobal(item.topRight()));
    Settle();
    submenu->setActiveAction(submenu->actions()[2]);
    Settle();
    shown.push_back(submenu);
  }
  Save(Compose(shown), name);
  if (submenu != nullptr) submenu->hide();
  popup->hide();
  Settle();
}

void CommandMenuShots() {
  QTemporaryDir templates;
  for (const char* name : {"Letter.odt", "Memo.rtf", "Notes.txt", "Budget.ods", "Slides.odp",
                           "Contacts.csv", "Quarterly report.xlsx"}) {
    QFile file(templates.filePath(name));
    (void)file.open(QIODevice::WriteOnly);
  }
  CommandLog log;
  GalleryFacts facts;
  facts.facts.central_exists = true;
  facts.facts.connection = kOnline;
  facts.facts.officer_level = 0;
  facts.facts.password_reset_mode = 1;
  facts.facts.history_position = 1;
  facts.facts.history_count = 2;
  facts.facts.active_type = 1;
  RecordingDocumentCommands documents(log);
  RecordingMessageCommands messages(log);
  RecordingBackupCommands backup(log);
  RecordingUserListCommands users(log);
  RecordingChatCommands chat(log);
  // A document selected that may be checked out, viewed and edited.
  for (const int number : {15, 16, 17, 18, 19, 23, 24, 25, 26, 27, 28, 29,
                           30, 33, 37, 38, 45, 52, 56, 57, 58, 61, 62, 63}) {
    documents.enabled.set(static_cast<size_t>(number));
  }
  messages.enabled.set(83);
  chat.enabled.set(93);
  FrameMenus menus(facts, {&documents, &messages, &backup, &users, &chat}, nullptr);
  if (!menus.Load(templates.path())) return;

  QMainWindow frame;
  frame.setWindowTitle("Vaulder - alice - Orrinvale");
  menus.FillMenuBar(frame.menuBar());
  QToolBar* bar = frame.addToolBar("Standard");
  menus.BuildToolBar(bar);
  auto* client = new QLabel;
  client->setAutoFillBackground(true);
  frame.setCentralWidget(client);
  frame.resize(720, 420);
  frame.move(40, 40);
  frame.show();
  Settle();
  Save(GrabScreen(&frame, 0), "commands_frame_toolbar.png");

  vaulder_gui::ZRMenu& menu = menus.Menu();
  ShootPopups(frame, menu.GetSubMenu(1)->Menu(), 1, menu.GetSubMenu(1)->GetSubMenu(0)->Menu(), 0,
              "commands_documents_new_submenu.png");
  ShootPopups(frame, menu.GetSubMenu(0)->Menu(), 0, nullptr, 0, "commands_system_menu.png");

  // The document list's context menu (menu 40) with Edit as its default (the list's default
  // command), its More submenu open.
  vaulder_gui::ZRMenu context;
  if (!context.LoadMenuResourceById(40)) return;
  context.LoadToolbarImages(9);
  QMenu* items = context.GetSubMenu(0)->Menu();
  menus.AttachContextMenu(items);
  FrameMenus::SetDocumentContextMenuDefault(items, 23);
  frame.resize(720, 900);
  frame.move(40, 10);
  Settle();
  items->popup(frame.mapToGlobal(QPoint(160, 60)));
  Settle();
  QAction* more = items->actions().back();
  QMenu* more_menu = more->menu();
  std::vector<QWidget*> shown = {&frame, items};
  if (more_menu != nullptr) {
    items->setActiveAction(more);
    Settle();
    more_menu->popup(items->mapToGlobal(items->actionGeometry(more).topRight()));
    Settle();
    shown.push_back(more_menu);
  }
  Save(Compose(shown), "commands_document_context_default.png");
  if (more_menu != nullptr) more_menu->hide();
  items->hide();
  context.Menu()->hide();
}

const PageRegistration kCommandMenusPage("command_menus", &CommandMenuShots);

}  // namespace
}  // namespace vaulder_app::gallery
