// UsersTree: the rules of the users tree without a widget. The office's users hang under their
// section and subsection (or straight under the office root when flat); in share-list mode
// every node carries a check state and a permission, and ticks propagate down to the users
// and up as aggregates; the ticks turn into a share list and back. In user-manager mode the
// tree shows the managing officer's scope with a "Security Officer" column and no ticks.
//
// CUsersTreeCtrl shows a UsersTree through UsersTreeModel; everything that decides lives
// here so that tests drive it without widgets. Message boxes go through vaulder_gui's
// MessageBoxSeam with `owner` as their parent.
//
// The user list and its records belong to the host and must outlive the tree; a user node
// points at its record. GUI thread only.
#ifndef APP_USERS_USERS_TREE_H
#define APP_USERS_USERS_TREE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QWidget;
class vaulder_object_share_list;
class vaulder_user;
class vaulder_user_info;

namespace vaulder_app {

class UsersCentral;

// Permission words of a share list entry, with the marks the editors add.
inline constexpr uint32_t kPermissionReader = 0x1;
inline constexpr uint32_t kPermissionAuthor = 0x1F3;
inline constexpr uint32_t kPermissionManager = 0xFFF;
inline constexpr uint32_t kPermissionOrBetter = 0x20000000;
inline constexpr uint32_t kPermissionPartial = 0x40000000;
inline constexpr uint32_t kPermissionRemoved = 0x80000000;
inline constexpr uint32_t kPermissionMarks =
    kPermissionOrBetter | kPermissionPartial | kPermissionRemoved;

// The change mark of a user the user manager deleted (beside vaulder_user's kUnchanged, kNew
// and kChanged): never sent.
inline constexpr int32_t kUserDeleted = 4;

// Check states.
inline constexpr int32_t kCheckNotShared = 1;
inline constexpr int32_t kCheckPartial = 2;
inline constexpr int32_t kCheckShared = 3;
inline constexpr int32_t kCheckUnavailable = 4;

// The user images (bitmap 31).
enum UserImage : int32_t {
  kImageFullyTrusted = 0,
  kImageNoKey = 1,
  kImageShareGroup = 2,
  kImageIndirectlyTrusted = 3,
  kImageUntrusted = 4,
  kImageSection = 5,
};

// Commands of the tree's menus (44: the permissions, 45: user manager, 46: share list).
enum UsersTreeCommand : int32_t {
  kCommandNewUser = 32799,
  kCommandNewSection = 32800,
  kCommandNewSubsection = 32801,
  kCommandDetails = 32806,
  kCommandFingerprint = 32814,
  kCommandSignKey = 32784,
  kCommandReader = 32853,
  kCommandAuthor = 32854,
  kCommandManager = 32855,
  kCommandEditSection = 1276,
  kCommandMoveUser = 1277,
  kCommandDelete = 1020,
};

// "Reader", "Author", "Manager" for the word without marks, else empty; " or better" added for
// the or-better mark.
std::string PermissionText(uint32_t permission);
// The image of a trust level: 4 untrusted, 3 indirectly trusted, 0 fully trusted, -1 else.
int32_t TrustImage(int32_t trust_level);
// Whether the user may be put on a share list and signed: a current key set that is neither
// a null key nor expired under the office's key expiry.
bool HasUsableKey(const vaulder_user& user, int32_t key_expiry_months);

struct UsersTreeNode {
  enum Kind : int32_t {
    kOfficeRoot = -4,
    kSectionRoot = -3,
    kSection = -2,
    kSubsection = -1,
    kUser = 0,
  };
  Kind kind = kUser;
  vaulder_user* user = nullptr;  // user nodes: the host's record shown
  std::string text;              // column 0: the user name or the section's name
  std::string full_name;         // column 1
  std::string officer_text;      // column 2 in user-manager mode
  std::string permissions;       // column 2 in share-list mode
  int32_t state = kCheckNotShared;
  int32_t image = -1;
  // User nodes: a usable key under the office's key expiry, as of the node's last update (the
  // expiry check reads the time zone, which a large office would feel at every tick).
  bool usable = false;
  bool expanded = false;
  UsersTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<UsersTreeNode>> children;

  bool IsUser() const { return kind == kUser; }
  bool HasChildren() const { return !children.empty(); }
  // The node's position among its parent's children (0 for the root).
  int Row() const;

 private:
  friend class UsersTree;
  mutable int row_ = 0;
  mutable bool rows_dirty_ = false;  // on a parent: its children's rows need counting again
};

// What a view of the tree hears. Node changes inside a batch (a propagation or a rebuild)
// arrive as one NodesChanged at its end.
class UsersTreeObserver {
 public:
  virtual ~UsersTreeObserver() = default;
  virtual void TreeAboutToRebuild() = 0;
  virtual void TreeRebuilt() = 0;
  virtual void NodeChanged(UsersTreeNode* node) = 0;
  virtual void NodesChanged() = 0;
  // A node about to go in at `row` among `parent`'s children, then in: a view shows the new
  // row at once (a rebuild's insertions arrive as the rebuild).
  virtual void NodeAboutToBeInserted(UsersTreeNode* parent, int row) = 0;
  virtual void NodeInserted() = 0;
  // An accepted tick or permission change once the user has interacted (message 2025).
  virtual void ChangeNotice() = 0;
  // The node the rebuild wants in view.
  virtual void ScrollTo(UsersTreeNode* node) = 0;
};

class UsersTree {
 public:
  struct Settings {
    bool read_only = false;
    bool at_least_one_manager = false;
    bool own_manager_kept = true;
    bool no_permissions_column = false;
    bool no_check_boxes = false;
    bool flat = false;
  };

  // `users` and `central` are not owned and outlive the tree.
  UsersTree(vaulder_user_info* users, std::string office_name, UsersCentral* central);
  ~UsersTree();
  UsersTree(const UsersTree&) = delete;
  UsersTree& operator=(const UsersTree&) = delete;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  void SetObserver(UsersTreeObserver* observer) { observer_ = observer; }
  // The parent of the boxes the tree shows (may be none).
  void SetOwner(QWidget* owner) { owner_ = owner; }
  vaulder_user_info* users() const { return users_; }
  const std::string& office_name() const { return office_name_; }

  // Stores the mode and the at-least-one-Manager rule; the column titles of the mode.
  std::vector<std::string> InitColumns(bool user_manager, bool at_least_one_manager);
  bool user_manager_mode() const { return user_manager_; }
  bool only_shares() const { return only_shares_; }
  const std::string& own_user_name() const { return own_user_name_; }

  // Rebuilds the whole tree for the own user `own_user_name` (required in user-manager mode).
  void FillTree(const std::string& own_user_name);
  void ShowFlatTree(bool flat);
  void ShowOnlyShares(bool only);

  // The ticks as a share list (emptied first when `start` is none) and their user names.
  void GetShareList(vaulder_object_share_list& list, std::vector<std::string>* names,
                    UsersTreeNode* start = nullptr) const;
  // Warns about disabled (or unknown) members of `list`, then shows `list` in the ticks; true
  // when the tree is editable and at least one name was reported.
  bool ReportDisabledUsers(const vaulder_object_share_list& list, bool add_only);
  void ApplyShareList(const vaulder_object_share_list& list, bool add_only,
                      UsersTreeNode* start = nullptr);

  UsersTreeNode* root() const { return root_.get(); }
  UsersTreeNode* FindUserNode(const std::string& name, UsersTreeNode* start = nullptr) const;
  UsersTreeNode* FindSectionNode(const std::vector<std::string>& path) const;
  bool IsUserInTree(const std::string& name) const { return user_names_.count(name) != 0; }
  bool IsSectionInTree(const std::string& name) const { return section_names_.count(name) != 0; }
  bool IsSubsectionInTree(const UsersTreeNode& section, const std::string& name) const;
  bool HasSections() const;

  UsersTreeNode* AddSectionNode(const std::string& name);
  UsersTreeNode* AddSubsectionNode(UsersTreeNode* section, const std::string& name);
  UsersTreeNode* AddUserNode(UsersTreeNode* parent, vaulder_user* user);
  void UpdateUserNode(UsersTreeNode* node, bool initial);
  void RefreshUserNodes(UsersTreeNode* start = nullptr);
  // Takes a node and its subtree out of the tree.
  void RemoveNode(UsersTreeNode* node);

  // The tick change of the user interface, with propagation; false when refused.
  bool SetNodeState(UsersTreeNode* node, int32_t state, uint32_t permission);
  std::pair<int32_t, uint32_t> GetNodeState(const UsersTreeNode* node) const;
  // The permission word the node's Permissions text and state stand for.
  uint32_t GetNodePermissions(const UsersTreeNode* node) const;
  // The aggregate (state, permission) of the node's children: their own (`direct`) or theirs.
  std::pair<int32_t, uint32_t> ComputeAggregateState(const UsersTreeNode* node, bool direct) const;

  // What a key or a click on the check image does (the user has interacted).
  void ToggleNode(UsersTreeNode* node);
  // Commands 32853 to 32855 on `node`.
  bool PermissionCommand(UsersTreeNode* node, int32_t command);
  // The permission command the context menu marks for `node`, 0 for none.
  int32_t MarkedPermissionCommand(const UsersTreeNode* node) const;

  // Whether the user of `node` may stop being a Security Officer of its scope.
  bool IsNotLastSecurityOfficer(UsersTreeNode* node, bool message);

  // ---- Editing in user-manager mode (nothing is sent before the user manager's OK) ----
  // Never a root; a Security Officer only when not the last of the scope (its message when
  // `ask`); with `ask`, the user's Yes to the question.
  bool CanDeleteNode(UsersTreeNode* node, bool ask);
  // Deletes the node under the mode's rules: only a user created in this user manager
  // (change mark kNew), which becomes kDeleted; a section or subsection with its children,
  // refused when one of them must stay. False when refused.
  bool DeleteNode(UsersTreeNode* node, bool ask);
  // Whether the user of `node` may move (under `target`, a section node; none: anywhere).
  bool CanMoveNode(UsersTreeNode* node, UsersTreeNode* target);
  // Moves the user of `node` under `target`: its section path follows and it is marked
  // changed. Answers the node at its new place.
  UsersTreeNode* MoveNode(UsersTreeNode* target, UsersTreeNode* node);
  // Moves the user of `node` to the section node `path` names, with message 2025; false when
  // there is no such node or the move is refused.
  bool MoveUserToNewSection(UsersTreeNode* node, const std::vector<std::string>& path);
  // A drag of `dragged` released over `over` (none: the root; a user: its section). False,
  // for a beep, when nothing moved.
  bool DropUser(UsersTreeNode* dragged, UsersTreeNode* over);
  // Every section and subsection from `start` on among its siblings (with their children) as
  // its section path ([section] or [section, subsection]), as FindSectionNode reads them.
  void GetAllSectionsHelper(const UsersTreeNode* start,
                            std::vector<std::vector<std::string>>& out) const;
  // Gives a section, section root or subsection node the new name (the name sets follow) and
  // marks every user below it changed (MarkSubtreeModified).
  void RenameSectionNode(UsersTreeNode* node, const std::string& name);
  // Every user below `node` (none: the root) takes its section path from its place and is
  // marked changed: after a section was renamed.
  void MarkSubtreeModified(UsersTreeNode* node);
  // Menu 45 for `node`: the commands greyed and the default item (0: none).
  struct MenuState {
    std::unordered_set<int32_t> greyed;
    int32_t default_command = 0;
  };
  MenuState UserManagerMenuState(const UsersTreeNode* node) const;

  void SetUserHasInteracted(bool interacted) { user_has_interacted_ = interacted; }
  bool user_has_interacted() const { return user_has_interacted_; }
  int32_t KeyExpiryMonths() const;

 private:
  class Batch;

  UsersTreeNode* InsertNode(UsersTreeNode* parent, std::unique_ptr<UsersTreeNode> node);
  bool SetNodePermissions(UsersTreeNode* node, int32_t state, uint32_t permission,
                          bool interactive);
  bool ApplyToChildren(UsersTreeNode* node, int32_t state, uint32_t permission);
  void UpdateAncestors(UsersTreeNode* node);
  UsersTreeNode* FindManagerNode() const;
  int CountManagers(const UsersTreeNode* node) const;
  int CountSecurityOfficers(const UsersTreeNode* node, const std::string& section) const;
  void RemoveEmptySections(UsersTreeNode* node);
  bool ContainsNode(const UsersTreeNode* subtree, const UsersTreeNode* node) const;
  // Detaches `node` from its parent, which keeps its place for InsertNode.
  std::unique_ptr<UsersTreeNode> DetachNode(UsersTreeNode* node);
  const vaulder_user& OwnUser() const;
  // HasUsableKey with the expiry dates kept for the tree's fill: an office's key sets are made
  // in batches, so many share what decides the date (creation time, own lifetime, the
  // office's limit), and each date is calendar work in the local time zone.
  bool UsableKey(const vaulder_user& user);
  void Changed(UsersTreeNode* node);
  bool Ask(const std::string& text);
  void Warn(const std::string& text);

  vaulder_user_info* users_;
  std::string office_name_;
  UsersCentral* central_;
  Settings settings_;
  UsersTreeObserver* observer_ = nullptr;
  QWidget* owner_ = nullptr;
  bool user_manager_ = true;
  std::string own_user_name_;
  std::string restricted_section_;
  std::unique_ptr<UsersTreeNode> root_;
  UsersTreeNode* manager_node_ = nullptr;
  std::unordered_set<std::string> user_names_;
  std::unordered_set<std::string> section_names_;
  std::unordered_set<std::string> subsection_keys_;
  bool next_partial_toggle_checks_ = true;
  bool user_has_interacted_ = false;
  bool only_shares_ = false;
  int batch_depth_ = 0;
  bool batch_changed_ = false;
  // Expiry dates by (creation time, key set lifetime, office limit); emptied at each fill.
  std::map<std::tuple<int64_t, int32_t, int32_t>, std::pair<bool, int64_t>> expiry_dates_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_USERS_TREE_H
