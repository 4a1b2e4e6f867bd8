// CUserDirInterface: the user directory's controller, the users area (active type 4) of the
// main window. The central interface activates it with the area, starts and stops it with the
// session, routes the internal commands 90 to 92 and the server's presence notifications to
// it; it fills its list view from the engine client's user list.
#ifndef APP_USERS_USER_DIR_INTERFACE_H
#define APP_USERS_USER_DIR_INTERFACE_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder_app {

class CUserDirListView;
class UserDirHost;
class UsersCentral;

// The internal command numbers the directory decides.
enum UserDirCommand : int32_t {
  kUserDirSignKey = 90,
  kUserDirFingerprint = 91,
  kUserDirNewChat = 92,
};

// GUI thread only. `central`, `host` and the view (once set) must outlive it.
class CUserDirInterface {
 public:
  static constexpr uint32_t kFilterId = 401;

  CUserDirInterface(UsersCentral& central, UserDirHost& host);

  // The list view the area shows (not owned); set once before the session starts.
  void SetView(CUserDirListView* view) { view_ = view; }
  CUserDirListView* View() const { return view_; }

  // ---- The central interface ----
  // Ids outside 400 to 402 are ignored.
  void SetFilter(uint32_t filter_id, bool refresh);
  uint32_t GetFilter() const { return filter_id_; }
  // Switching to the users area (refreshing when the session has started) or away from it.
  void Activate(bool active);
  bool IsActive() const { return active_; }
  void StartSession();
  void StopSession();
  bool IsStarted() const { return started_; }

  void RefreshList();
  void UpdateStatusText();
  // A number other than 90 to 92 is a broken invariant.
  bool IsCommandEnabled(int32_t command);
  bool IsSingleSelection() const;
  std::vector<std::string> GetSelectedUserNames() const;
  void SelectAllRows();

  // ---- Commands ----
  bool SignKeySelected();
  void FingerprintSelected();
  // The double click: a chat with a present user other than oneself, else a new message.
  void OpenConversation();

  // ---- Server notifications ----
  void ServerNotificationUserConnected(bool connected, const std::string& user_name,
                                       const std::string& status, int64_t time);
  void ServerNotificationUserStatus(const std::string& user_name, const std::string& status,
                                    int64_t time);

  // ---- For the view ----
  void OnSelectionChanged() { UpdateStatusText(); }
  UserDirHost& Host() { return host_; }
  UsersCentral& Central() { return central_; }

 private:
  bool IsSessionReady();

  UsersCentral& central_;
  UserDirHost& host_;
  CUserDirListView* view_ = nullptr;
  bool active_ = false;
  bool started_ = false;
  uint32_t filter_id_ = kFilterId;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USER_DIR_INTERFACE_H
