// The sharing page ("Vaulder - Document Sharing"): the office's users in the users tree with
// the share list's members checked and their permissions; a Manager checks, unchecks, changes
// permissions, adds a share group's or the documents' folder's members after confirmation. The
// lowest trust level of the checked users shows below. OK hands the new list back in the
// parameters, after key signing on demand when some user is untrusted; nothing is sent. Ends
// with 1 (OK, a new list), 2 (Cancel, or nothing to change) or -2 (closed by the popup
// registry). GUI thread only.
//
// The users tree, the confirmation and key-signing dialogs belong to the users area, which
// this area does not include: the page reaches them through `SharingPageServices`, which the
// shell serves.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_SHARING_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_SHARING_H

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/properties/properties_page.h"
#include "engine/records/user_key_signature.h"

class QCheckBox;
class QComboBox;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;

namespace vaulder_app {

// The key signatures made by key signing on demand, as the users area keeps them.
using KeySignatures = std::vector<std::unique_ptr<vaulder_user_key_signature>>;

// The users tree as the page drives it; its widget is a child of the page and posts message
// 2025 to the page after every change the user makes.
class SharingUsersTree {
 public:
  virtual ~SharingUsersTree() = default;
  virtual QWidget* Widget() = 0;
  // The columns and the users, the logged-in user named.
  virtual void Fill(const std::string& own_user) = 0;
  // Checks the list's members (merged into the checks when `merge`), telling the user about
  // disabled members; true when those are to be removed.
  virtual bool ReportDisabledUsers(const vaulder_object_share_list& list, bool merge) = 0;
  virtual void GetShareList(vaulder_object_share_list& list) = 0;
  virtual void SetReadOnly(bool read_only) = 0;
  // The tree shows a section level (its root's first child is a section).
  virtual bool HasSectionLevel() = 0;
  virtual bool IsFlat() = 0;
  virtual bool IsOnlyShares() = 0;
  // Switch the view with the change notices held off; the time taken goes to the debug log
  // ("Tree->flat flip = 12ms", "All->shares flip = 3ms").
  virtual void SwitchFlat(bool flat) = 0;
  virtual void SwitchOnlyShares(bool only) = 0;
  virtual bool HasSelection() = 0;
  virtual bool SelectedIsUser() = 0;
  // Menu 44 prepared for the selected item at `at`, the tree applying the choice.
  virtual void ShowPermissionMenu(const QPoint& at) = 0;
  virtual void ShowUserDetails() = 0;
  virtual void FingerprintSelected() = 0;

  std::function<void()> on_selection_changed;
};

class SharingPageServices {
 public:
  virtual ~SharingPageServices() = default;
  virtual std::unique_ptr<SharingUsersTree> MakeUsersTree(vaulder_user_info& users,
                                                          QWidget* page) = 0;
  // The confirmation of a share group's members, or of a folder's: 1 with `confirmed`
  // filled, 2, or -2.
  virtual int ConfirmShareGroup(QWidget* parent, const vaulder_share_groups& groups, int32_t index,
                                vaulder_user_info& users, vaulder_object_share_list& confirmed) = 0;
  virtual int ConfirmFolderUsers(QWidget* parent, const vaulder_object_share_list& list,
                                 vaulder_user_info& users,
                                 vaulder_object_share_list& confirmed) = 0;
  // Key signing on demand, mode 1: may cut `list` down; 1, 2 or -2.
  virtual int KeySigningOnDemand(QWidget* parent, vaulder_user_info& users,
                                 vaulder_object_share_list& list, KeySignatures& signatures) = 0;
  // The share list common to the documents of the folder; false when it cannot be built.
  virtual bool GetFolderShareList(const std::vector<std::string>& path,
                                  vaulder_object_share_list& list) = 0;
  virtual std::string GetCurrentUserName() = 0;
  virtual void DebugLog(const std::string& text) = 0;
};

struct SharingDialogParams {
  SharingPageServices* services = nullptr;
  vaulder_user_info* users = nullptr;
  const vaulder_share_groups* groups = nullptr;
  bool read_only = false;
  // The list being edited: the current one on entry, the new one after OK.
  vaulder_object_share_list* share_list = nullptr;
  QWidget* parent = nullptr;
  // The key signatures made by key signing on demand; created by the page when it needs one.
  std::unique_ptr<KeySignatures> signatures;
  // The folder common to the documents; may be empty.
  std::vector<std::string> folder;
};

// The picture of a trust level: 1 untrusted, 2 indirectly trusted, 3 fully trusted.
QIcon TrustLevelIcon(int32_t level);

class CDocSecurityDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  enum : int {
    kAddGroup = 1537,
    kAddFolder = 1455,
    kPermission = 1141,
    kDetails = 32806,
    kFingerprint = 32814
  };

  explicit CDocSecurityDlg(SharingDialogParams& params);
  ~CDocSecurityDlg() override;

  void accept() override;
  void reject() override;

  void OnAddShareGroup();
  void OnAddFolderGroup();
  void OnFlat();
  void OnOnlyShares();
  void UpdateButtons();
  void ShowTrustLevel();

  SharingUsersTree& Tree() const { return *tree_; }
  QComboBox* Groups() const { return groups_; }
  QCheckBox* ShowFlat() const { return flat_; }
  QCheckBox* OnlyShares() const { return only_shares_; }
  QLabel* FolderLabel() const { return folder_; }
  QLabel* TrustIcon() const { return trust_icon_; }
  QLabel* TrustText() const { return trust_text_; }
  QPushButton* Button(int id) const;
  // The 100 ms timer that coalesces the tree's change notices, and what its expiry runs.
  QTimer& ChangeTimer() { return timer_; }
  void OnChangeTimer();
  // The share groups the list offers, by their index in the office's groups.
  const std::vector<int32_t>& GroupIndices() const { return group_indices_; }

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;

 private:
  void FillTree();
  void SaveLayout();

  SharingDialogParams& params_;
  std::unique_ptr<SharingUsersTree> tree_;
  QComboBox* groups_;
  QLabel* folder_;
  QCheckBox* flat_;
  QCheckBox* only_shares_;
  QLabel* trust_icon_;
  QLabel* trust_text_;
  QTimer timer_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  std::vector<int32_t> group_indices_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_SHARING_H
