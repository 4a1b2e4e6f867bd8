// CUserDirListView: the user directory's list, one row per enabled user of the office with
// presence, trust and contact details, on the program's cipher list. Rows carry small row ids
// as their user values; a user keeps his id until the list is cleared, so a row is found again
// after sorting. The column layout is kept under "UserDir Type Settings"/"User List".
//
// It is its area's view itself: the host list view holds it where the other types hold theirs,
// and the host's Tab handling moves the focus between it and the filter tree.
#ifndef APP_USERS_USER_DIR_LIST_VIEW_H
#define APP_USERS_USER_DIR_LIST_VIEW_H

#include <QIcon>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_view.h"

namespace platform {
class Clock;
}

class vaulder_user;
class vaulder_user_info;

namespace vaulder_app {

class CUserDirInterface;

// The directory's columns.
enum UserDirColumn : int32_t {
  kUserDirUserName = 0,
  kUserDirFullName,
  kUserDirTrustLevel,
  kUserDirStatus,
  kUserDirLastActivity,
  kUserDirLastLogin,
  kUserDirLastLogout,
  kUserDirDescription,
  kUserDirEmail,
  kUserDirPhone,
  kUserDirWorkgroup,
  kUserDirSecurityOfficer,
  kUserDirColumnCount
};

// The images of the directory's cells (the program's image numbers).
enum UserDirImage : int32_t {
  kUserDirImageFullyTrusted = 32,
  kUserDirImageIndirectlyTrusted = 33,
  kUserDirImageUntrusted = 34,
  kUserDirImageNoKey = 35,
  kUserDirImageOnline = 36,
  kUserDirImageOffline = 37,
  kUserDirImageAway = 51,
  kUserDirImageBusy = 52,
  kUserDirImageOtherStatus = 53,
};

// The presence image of a status text (compared whole) and the connected flag.
int32_t UserStatusImage(const std::string& status_text, bool connected);
// The icon of one of the directory's images; null for another number.
QIcon UserDirIcon(int32_t image);

// The saved list position and selection of the directory's filter (401).
struct UserDirFilterState {
  uint32_t filter_id = 401;
  int32_t top_row = -1;
  std::vector<std::string> selected_names;
};

// GUI thread only.
class CUserDirListView final : public vaulder_gui::CCipherListView {
 public:
  static constexpr uint32_t kFilterId = 401;

  explicit CUserDirListView(QWidget* parent = nullptr);
  ~CUserDirListView() override;

  // Makes the list and sets it up (columns, images, the saved layout) for `directory`; no
  // directory is a broken invariant. `clock` (not owned; none: the system's) decides "today" in
  // the tooltips.
  void Initialize(CUserDirInterface* directory, platform::Clock* clock = nullptr);

  // The directory goes before the view: nothing reaches it from then on.
  void Detach() { directory_ = nullptr; }
  // Removes every row, forgets the row ids; the next id is 1 again.
  void Clear();
  // One row per enabled user of `users` in list order, each with its id (kept from before
  // or the next one); returns the rows' users in row order (not owned).
  std::vector<const vaulder_user*> SetRowIds(const vaulder_user_info& users);
  // Fills `row` with `user`'s cells; `usable` whether the user has a usable key.
  void SetRowFromUser(int32_t row, const vaulder_user& user, bool usable);
  // Presence pushed by the server; a user without a row changes nothing. Both redisplay.
  void UpdateRowConnected(bool connected, const std::string& name, const std::string& status,
                          int64_t time);
  void UpdateRowStatus(const std::string& name, const std::string& status, int64_t time);

  // Column 0 of every selected row, top to bottom.
  std::vector<std::string> GetSelectedUserNames() const;
  int32_t SelectedCount() const;
  int32_t RowCount() const;
  // The row of `name`, or -1.
  int32_t FindRow(const std::string& name);

  UserDirFilterState GetFilterState() const;
  // A state of another filter is a broken invariant; names without a row are skipped.
  void SetFilterState(const UserDirFilterState& state);

  // Column title, ": ", value per line; see the directory's tooltip rules.
  void GetToolTipText(int row, int column, QString& text) override;
  QString ToolTipText(int row);

  // Runs the context menu's request as the list's right click or menu key would.
  void ContextMenuAt(const QPoint& list_point, bool from_keyboard);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDoubleClick();
  void OnSelectionChanged();

  CUserDirInterface* directory_ = nullptr;
  platform::Clock* clock_ = nullptr;
  std::unique_ptr<vaulder_gui::VaulderImageList> header_images_;
  std::unordered_map<std::string, int64_t> row_ids_;  // user name to row id
  int64_t next_row_id_ = 1;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USER_DIR_LIST_VIEW_H
