// The main frame's menus, toolbar and accelerators: the owner-drawn menu bar (menu 9 with the
// images of toolbar 9), the New submenu of the document types the user's templates folder
// offers, the frame's toolbar (toolbar 57), the accelerators, the context menus' default items
// and the Status Window switch.
//
// Enable states are computed when a popup opens (its items, submenus included, each time) and,
// for the toolbar, after the frame reports a change of state, coalesced into one zero timer.
// A chosen item, button or accelerator hands its command id to the frame's command callback.
//
// GUI thread only.
#ifndef APP_SHELL_COMMANDS_FRAME_MENUS_H
#define APP_SHELL_COMMANDS_FRAME_MENUS_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/commands/command_enabling.h"
#include "gui_components/images/system_image_list.h"
#include "gui_components/menus/zr_menu.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace vaulder_app {

class FrameMenus final : public QObject {
 public:
  // `run` gets every chosen command id with whether Shift was held.
  using CommandCallback = std::function<void(uint32_t id, bool shift)>;
  FrameMenus(SessionFactsSource& facts, CommandAreaTests tests, CommandCallback run,
             QObject* parent = nullptr);
  ~FrameMenus() override;
  void SetAreaTests(const CommandAreaTests& tests) { tests_ = tests; }

  // Loads menu 9 with the images of toolbar 9 and fills the New submenu from the document
  // types of `templates_folder`. False when the menu cannot be loaded.
  bool Load(const QString& templates_folder);
  vaulder_gui::ZRMenu& Menu() { return menu_; }
  void FillMenuBar(QMenuBar* bar);
  // Builds the frame's toolbar from toolbar 57 (its images with magenta as the background).
  bool BuildToolBar(QToolBar* bar);
  // Adds the accelerators (Delete, Shift+Delete, Ctrl+A) to the frame.
  void AddAccelerators(QWidget* frame);

  // The frame's state changed: the toolbar is brought up to date once control returns to the
  // event loop, however many changes came before.
  void StateChanged();
  void UpdateToolBar();
  // Sets the enable state of every item of `menu` whose command the update handler decides.
  void UpdateMenu(QMenu* menu);
  // A context menu tracked with the frame as owner: its items get their enable states each
  // time it opens, and its commands go to the frame.
  void AttachContextMenu(QMenu* menu);

  // The New submenu: the text of a document type's item, and the extension and template
  // registered for its description.
  bool GetNewTypeText(uint32_t id, std::string& description) const;
  bool GetNewTypeFiles(const std::string& description, std::string& extension,
                       std::string& template_path) const;

  // The context menus' default items. Documents: the document list's default command (23
  // Edit, 30 View; anything else leaves the default). Messages: View, or with options cached
  // and online the double-click option's item (0 View, 1 Reply, else Reply All). Users: only
  // online, the chat for a present user other than oneself, else a new message.
  static void SetDocumentContextMenuDefault(QMenu* menu, int32_t default_command);
  static void SetMessageContextMenuDefault(QMenu* menu, bool use_option, int32_t double_click);
  static void SetUserContextMenuDefault(QMenu* menu, bool online, bool present_other_user);
  // The item of `id` in `menu` or its submenus; nullptr when none.
  static QAction* FindAction(QMenu* menu, uint32_t id);

  // The View menu's Status Window item; `show_log` shows or hides the host view's log pane.
  void SetStatusWindowSink(std::function<void(bool)> show_log) { show_log_ = std::move(show_log); }
  bool IsStatusWindowShown() const;
  void ShowStatusWindow(bool show);
  void OnStatusWindow() { ShowStatusWindow(!IsStatusWindowShown()); }

  // The View and Help menus' commands the frame runs itself: Status Window, Error Log (the
  // open log file shown by its application; `log_path` gives its path, empty when none) and
  // User's Guide (through the installed URL opener). False for every other id.
  void SetLogFilePathSource(std::function<std::string()> log_path) {
    log_path_ = std::move(log_path);
  }
  bool OnFrameCommand(uint32_t id, QWidget* owner);

 private:
  void BuildNewDocumentMenu(const QString& templates_folder);
  void Connect(QMenu* menu);
  void Trigger(QAction* action);

  SessionFactsSource& facts_;
  CommandAreaTests tests_;
  CommandCallback run_;
  vaulder_gui::ZRMenu menu_;
  vaulder_gui::CSystemImageList system_images_;
  QMap<QString, QString> extensions_;  // description -> extension
  QMap<QString, QString> templates_;   // description -> template file
  QToolBar* toolbar_ = nullptr;
  QTimer toolbar_timer_;
  std::function<void(bool)> show_log_;
  bool status_window_shown_ = false;
  std::function<std::string()> log_path_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_FRAME_MENUS_H
