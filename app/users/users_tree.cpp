/*
 * Builds and edits a tree of an office's users, grouped by section and subsection, in one of two
 * modes chosen by `user_manager_`: ticking users with a permission to make a share list, or
 * moving, renaming and deleting them. InitColumns sets the mode, then FillTree makes the nodes,
 * which point at records held by `users_`. Ticks pass through SetNodePermissions, and section
 * nodes take theirs from their children. Edits change the tree first, then UpdateUserNode writes a
 * user's place back to the record. The observer hears of node changes singly, or once for a whole
 * Batch.
 */
#include "app/users/users_tree.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <unordered_map>

#include "app/records/office_options.h"
#include "app/users/users_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/text_utilities.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {

// Sibling order ignores case (ASCII letters; other bytes compare as they are).
int CompareNoCase(const std::string& a, const std::string& b) {
  // Where one text is the start of the other, the shorter sorts first: "Ann" against "anna" agrees
  // for three bytes and gives -1.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Read as unsigned, so that bytes above 127 sort after ASCII even where plain char is signed.
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Adding 32 turns 'A' (65) into 'a' (97). Folding to lower case rather than upper puts '_'
    // (95) before the letters.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

// Gives the named permission that all the words share, or 0 when they differ or there are none:
// {Reader, Reader} gives Reader, {Reader, Author} gives 0. The comparison is exact, so callers
// strip the marks first.
uint32_t CommonPermission(const std::vector<uint32_t>& words) {
  if (words.empty()) return 0;
  for (uint32_t named : {kPermissionReader, kPermissionAuthor, kPermissionManager}) {
    if (std::all_of(words.begin(), words.end(), [&](uint32_t w) { return w == named; }))
      return named;
  }
  return 0;
}

}  // namespace

// Makes the text a node keeps as its permission. GetNodePermissions reads that text back by
// searching for the same words, so the two must be changed together. Reader with
// kPermissionOrBetter becomes "Reader or better", and 0 becomes an empty text. The partial mark is
// dropped here because the node's state carries it.
std::string PermissionText(uint32_t permission) {
  std::string text;
  switch (permission & ~kPermissionMarks) {
    case kPermissionReader:
      text = "Reader";
      break;
    case kPermissionAuthor:
      text = "Author";
      break;
    case kPermissionManager:
      text = "Manager";
      break;
    default:
      break;
  }
  if ((permission & kPermissionOrBetter) != 0) text += " or better";
  return text;
}

// A level outside 1 to 3 gives -1 instead of an image.
int32_t TrustImage(int32_t trust_level) {
  switch (trust_level) {
    case 1:
      return kImageUntrusted;
    case 2:
      return kImageIndirectlyTrusted;
    case 3:
      return kImageFullyTrusted;
    default:
      return -1;
  }
}

// The count is tested first, so has_usable_key is not called for a user without key sets.
bool HasUsableKey(const vaulder_user& user, int32_t key_expiry_months) {
  return user.get_key_set_count() > 0 && user.has_usable_key(key_expiry_months);
}

// Rows are numbered lazily. Code that changes `children` sets `rows_dirty_`, and the next call
// renumbers all the siblings in one pass, so asking a thousand siblings for their rows costs one
// walk rather than a thousand. The call also clears the flag, so a removal must read the row first
// and set the flag afterwards.
int UsersTreeNode::Row() const {
  if (parent == nullptr) return 0;
  if (parent->rows_dirty_) {
    for (size_t i = 0; i < parent->children.size(); ++i) {
      parent->children[i]->row_ = static_cast<int>(i);
    }
    parent->rows_dirty_ = false;
  }
  return row_;
}

// Collects node changes into one notice at the end of the outermost batch.
class UsersTree::Batch {
 public:
  // Batches nest, as recursive methods open one at each level; the depth count lets just the
  // outermost one notify.
  explicit Batch(UsersTree& tree) : tree_(tree) { ++tree_.batch_depth_; }
  ~Batch() {
    if (--tree_.batch_depth_ == 0 && tree_.batch_changed_) {
      // Cleared before the call, so that a batch opened by the observer in response starts without
      // the old flag.
      tree_.batch_changed_ = false;
      if (tree_.observer_ != nullptr) tree_.observer_->NodesChanged();
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  UsersTree& tree_;
};

// `central` may be null, which KeyExpiryMonths allows for. Nodes keep plain pointers to the user
// records, so a record must outlive its node.
UsersTree::UsersTree(vaulder_user_info* users, std::string office_name, UsersCentral* central)
    : users_(users), office_name_(std::move(office_name)), central_(central) {}

UsersTree::~UsersTree() = default;

int32_t UsersTree::KeyExpiryMonths() const {
  return central_ != nullptr ? central_->GetOfficeOptions().KeyExpiryMonths : -1;
}

// Call this before FillTree: the mode set here decides which users FillTree takes in and whether
// they can be ticked. Nodes that already exist are not rebuilt. In user-manager mode the third
// column is there even if `no_permissions_column` is set.
std::vector<std::string> UsersTree::InitColumns(bool user_manager, bool at_least_one_manager) {
  user_manager_ = user_manager;
  settings_.at_least_one_manager = at_least_one_manager;
  const char* third = user_manager                      ? "Security Officer"
                      : settings_.no_permissions_column ? nullptr
                                                        : "Permissions";
  // The first heading stays empty. The result has two entries when there is no third column.
  std::vector<std::string> columns(third != nullptr ? 3 : 2);
  columns[1] = "Full Name";
  if (third != nullptr) columns[2] = third;
  return columns;
}

// Inside a batch the node itself is forgotten and just the fact of a change is kept, so the
// closing notice names no node.
void UsersTree::Changed(UsersTreeNode* node) {
  if (batch_depth_ > 0) {
    batch_changed_ = true;
  } else if (observer_ != nullptr) {
    observer_->NodeChanged(node);
  }
}

// Any result other than Yes counts as a refusal.
bool UsersTree::Ask(const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(owner_, "Vaulder", QString::fromStdString(text),
                                          QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void UsersTree::Warn(const std::string& text) {
  vaulder_gui::MessageBoxes().Show(owner_, "Vaulder", QString::fromStdString(text),
                                   QMessageBox::Warning, QMessageBox::Ok);
}

// ---- Building -------------------------------------------------------------------------------

UsersTreeNode* UsersTree::InsertNode(UsersTreeNode* parent, std::unique_ptr<UsersTreeNode> node) {
  // Siblings are kept sections first, then users, each sorted ignoring case: the place is
  // found by halving rather than by a walk, which a flat office of thousands would feel.
  auto& siblings = parent->children;
  const auto first_user = std::partition_point(siblings.begin(), siblings.end(),
                                               [](const auto& child) { return !child->IsUser(); });
  const auto begin = node->IsUser() ? first_user : siblings.begin();
  const auto end = node->IsUser() ? siblings.end() : first_user;
  // With siblings East, West, adam, carol, a new user "Bob" searches from index 2: adam sorts
  // before it and carol does not, so it goes in at row 3. A name equal but for case goes in front
  // of the one already there.
  const auto at = std::partition_point(
      begin, end, [&](const auto& child) { return CompareNoCase(child->text, node->text) < 0; });
  node->parent = parent;
  UsersTreeNode* inserted = node.get();
  // The row is worked out now because the insert below invalidates the iterator.
  const int row = static_cast<int>(at - siblings.begin());
  // The observer learns the row while the children are still the old ones, and NodeInserted closes
  // the pair. These two notices do not pass through Batch, so they also arrive in the middle of a
  // rebuild.
  if (observer_ != nullptr) observer_->NodeAboutToBeInserted(parent, row);
  parent->rows_dirty_ = true;
  siblings.insert(at, std::move(node));
  if (observer_ != nullptr) observer_->NodeInserted();
  return inserted;
}

// Does not look for an existing section of that name; FillTree does so through its own map before
// calling. The text is set before InsertNode, which sorts by it.
UsersTreeNode* UsersTree::AddSectionNode(const std::string& name) {
  section_names_.insert(name);
  auto node = std::make_unique<UsersTreeNode>();
  node->kind = UsersTreeNode::kSection;
  node->text = name;
  node->image = kImageSection;
  return InsertNode(root_.get(), std::move(node));
}

// The key joins both names, as in "Sales;East", so that two sections may each have a subsection of
// the same name.
UsersTreeNode* UsersTree::AddSubsectionNode(UsersTreeNode* section, const std::string& name) {
  subsection_keys_.insert(section->text + ";" + name);
  auto node = std::make_unique<UsersTreeNode>();
  node->kind = UsersTreeNode::kSubsection;
  node->text = name;
  node->image = kImageSection;
  return InsertNode(section, std::move(node));
}

// The order matters: InsertNode sorts by the text, so that is set first, and UpdateUserNode reads
// the parent, so it runs once the node is in place. Passing true keeps the record from being
// marked as changed just for being shown.
UsersTreeNode* UsersTree::AddUserNode(UsersTreeNode* parent, vaulder_user* user) {
  user_names_.insert(user->get_username());
  auto node = std::make_unique<UsersTreeNode>();
  node->kind = UsersTreeNode::kUser;
  node->user = user;
  node->text = user->get_username();
  UsersTreeNode* inserted = InsertNode(parent, std::move(node));
  UpdateUserNode(inserted, true);
  return inserted;
}

// Judges the newest key set, the last in the list, and no other. A user with no key sets, or whose
// newest signing key is lost, has no usable key whatever the dates say.
bool UsersTree::UsableKey(const vaulder_user& user) {
  const int32_t count = user.get_key_set_count();
  if (count == 0) return false;
  const vaulder_key_set& current = user.get_key_set(count - 1);
  if (current.is_signing_key_lost()) return false;
  const int32_t limit = KeyExpiryMonths();
  // Expiry dates are remembered under the three values they are worked out from, so users whose
  // keys agree in all three share one calculation. The comparison with the clock is made anew on
  // each call.
  const auto key = std::make_tuple(current.get_creation_time(), current.get_expiry_months(), limit);
  auto found = expiry_dates_.find(key);
  if (found == expiry_dates_.end()) {
    bool has_expiry = false;
    int64_t expiry_date = 0;
    current.get_expiry_date(limit, &has_expiry, &expiry_date);
    found = expiry_dates_.emplace(key, std::make_pair(has_expiry, expiry_date)).first;
  }
  // As vaulder_key_set::is_expired decides.
  return !found->second.first || platform::SystemClock().Now() <= found->second.second;
}

// Refreshes a node from its record and, in user-manager mode, also writes the node's place into
// the record: there the tree decides where a user belongs. The node must already hang under its
// parent. Pass true for `initial` to leave the change mark alone when nothing was edited.
void UsersTree::UpdateUserNode(UsersTreeNode* node, bool initial) {
  vaulder_user& user = *node->user;
  node->usable = UsableKey(user);
  node->image =
      node->usable ? TrustImage(user.get_trust_path().level) : static_cast<int32_t>(kImageNoKey);
  // Both stay empty for a user directly under the office root, whose text is a caption and not a
  // section name.
  std::string section, subsection;
  const UsersTreeNode* parent = node->parent;
  if (parent != nullptr) {
    if (parent->kind == UsersTreeNode::kSection || parent->kind == UsersTreeNode::kSectionRoot) {
      section = parent->text;
    } else if (parent->kind == UsersTreeNode::kSubsection) {
      section = parent->parent->text;
      subsection = parent->text;
    }
  }
  node->text = user.get_username();
  node->full_name = user.get_full_name();
  if (user_manager_) {
    // A user under East within Sales gets the path {Sales, East}; one under the office root gets
    // an empty path.
    std::vector<std::string> path;
    if (!section.empty()) path.push_back(section);
    if (!subsection.empty()) path.push_back(subsection);
    user.set_section_path(path);
    node->officer_text.clear();
    // An officer is shown with the section, even when placed in a subsection; one without a
    // section is shown with the office name.
    if (user.is_security_officer())
      node->officer_text = section.empty() ? vaulder_gui::OfficeNameShown(office_name_) : section;
  }
  // A new user stays marked kNew, which DeleteNode relies on to tell users that may still be
  // deleted.
  if (!initial && user.get_change_mark() == vaulder_user::kUnchanged) {
    user.set_change_mark(vaulder_user::kChanged);
  }
  Changed(node);
}

// Throws the old tree away and builds a new one from `users_`, with no ticks. Node pointers held
// from before are dead afterwards, and a caller that wants to keep the ticks must save them with
// GetShareList first. The scroll comes after TreeRebuilt, when the new nodes have been announced.
void UsersTree::FillTree(const std::string& own_user_name) {
  if (observer_ != nullptr) observer_->TreeAboutToRebuild();
  UsersTreeNode* own_node = nullptr;
  {
    Batch batch(*this);
    own_user_name_ = own_user_name;
    // Dropped together with the nodes, since it would otherwise point into the deleted tree.
    manager_node_ = nullptr;
    expiry_dates_.clear();
    root_.reset();
    user_names_.clear();
    section_names_.clear();
    subsection_keys_.clear();
    restricted_section_.clear();
    std::string own_subsection;
    // An officer who belongs to a section sees that section alone, and one with a subsection sees
    // just the users of that subsection. The own user must be in `users_`, as the record is read
    // straight away.
    if (user_manager_ && !own_user_name.empty()) {
      const vaulder_user* own = users_->lookup(own_user_name, true);
      restricted_section_ = own->get_section();
      own_subsection = own->get_subsection();
    }
    std::unordered_map<std::string, UsersTreeNode*> sections;
    std::unordered_map<std::string, UsersTreeNode*> subsections;
    root_ = std::make_unique<UsersTreeNode>();
    root_->image = kImageSection;
    if (restricted_section_.empty()) {
      root_->kind = UsersTreeNode::kOfficeRoot;
      root_->text = vaulder_gui::OfficeNameShown(office_name_) + " users";
    } else {
      section_names_.insert(restricted_section_);
      root_->kind = UsersTreeNode::kSectionRoot;
      root_->text = restricted_section_;
      // Entering the root under the section's name makes the loop below hang its users directly on
      // the root, with no second node for the same section.
      sections[restricted_section_] = root_.get();
    }
    for (const auto& record : users_->get_users()) {
      vaulder_user* user = record.get();
      // Disabled users are left out when making share lists but stay visible to a user manager.
      if (!user_manager_ && !user->is_enabled()) continue;
      const std::string section = user->get_section();
      const std::string subsection = user->get_subsection();
      if (user_manager_ && !restricted_section_.empty()) {
        if (section != restricted_section_) continue;
        if (!own_subsection.empty() && subsection != own_subsection) continue;
      }
      UsersTreeNode* parent = root_.get();
      // A user with no section goes under the root even if a subsection is recorded. In a flat
      // tree everyone does.
      if (!section.empty() && !settings_.flat) {
        auto found = sections.find(section);
        if (found != sections.end()) {
          parent = found->second;
        } else if (restricted_section_.empty()) {
          parent = AddSectionNode(section);
          sections[section] = parent;
        }
        if (!subsection.empty()) {
          const std::string key = section + ";" + subsection;
          auto sub = subsections.find(key);
          if (sub != subsections.end()) {
            parent = sub->second;
          } else {
            parent = AddSubsectionNode(parent, subsection);
            subsections[key] = parent;
          }
        }
      }
      UsersTreeNode* node = AddUserNode(parent, user);
      if (!own_user_name.empty() && user->get_username() == own_user_name) own_node = node;
    }
    root_->expanded = true;
    if (own_node != nullptr) own_node->parent->expanded = true;
    // An empty list gives the new nodes their first state: not shared, or unavailable without a
    // usable key. It also settles the sections above them.
    ApplyShareList(vaulder_object_share_list(), false);
    batch_changed_ = false;  // the rebuild notice covers every node
  }
  only_shares_ = false;
  if (observer_ != nullptr) {
    observer_->TreeRebuilt();
    observer_->ScrollTo(own_node != nullptr ? own_node : root_.get());
  }
}

// Ticks survive the change of layout because they are saved as a share list, lost in FillTree and
// put back by ReportDisabledUsers, which also warns of users disabled in the meantime.
void UsersTree::ShowFlatTree(bool flat) {
  if (user_manager_ && flat) VAULDER_FATAL("CUsersTreeCtrl::ShowFlatTree");
  // Kept aside because FillTree resets `only_shares_`, and the narrowed view has to be made again
  // afterwards.
  const bool only = only_shares_;
  settings_.flat = flat;
  vaulder_object_share_list saved;
  GetShareList(saved, nullptr);
  FillTree(own_user_name_);
  ReportDisabledUsers(saved, false);
  if (only) ShowOnlyShares(true);
}

// Hides the users who are not shared by deleting their nodes, so showing them again takes a full
// rebuild. The list is read from the tree beforehand, which carries over ticks changed while the
// view was narrow.
void UsersTree::ShowOnlyShares(bool only) {
  if (only == only_shares_) return;
  vaulder_object_share_list saved;
  GetShareList(saved, nullptr);
  if (!only) {
    FillTree(own_user_name_);
    ApplyShareList(saved, false);
    only_shares_ = false;
    return;
  }
  if (observer_ != nullptr) observer_->TreeAboutToRebuild();
  {
    Batch batch(*this);
    for (const auto& record : users_->get_users()) {
      const std::string name = record->get_username();
      if (saved.is_shared_with(name) || !IsUserInTree(name)) continue;
      UsersTreeNode* node = FindUserNode(name);
      // A user the tree shows has a node; one that cannot be found is our own broken state.
      if (node == nullptr) VAULDER_FATAL("CUsersTreeCtrl::ShowOnlyShares");
      // Forget the remembered Manager before its node is deleted; SetNodePermissions would
      // otherwise compare against a dead pointer.
      if (manager_node_ != nullptr && ContainsNode(node, manager_node_)) manager_node_ = nullptr;
      UsersTreeNode* parent = node->parent;
      parent->rows_dirty_ = true;
      parent->children.erase(parent->children.begin() + node->Row());
    }
    RemoveEmptySections(root_.get());
    batch_changed_ = false;
  }
  only_shares_ = true;
  if (observer_ != nullptr) observer_->TreeRebuilt();
}

// Children are handled before their parent, so a section holding nothing but an empty subsection
// loses that first and is then removed itself. The node passed in stays, even if it ends up empty.
void UsersTree::RemoveEmptySections(UsersTreeNode* node) {
  // Going backwards keeps the indexes still to come valid after an erase.
  for (size_t i = node->children.size(); i-- > 0;) {
    UsersTreeNode* child = node->children[i].get();
    if (child->IsUser()) continue;
    RemoveEmptySections(child);
    if (child->children.empty()) {
      node->rows_dirty_ = true;
      node->children.erase(node->children.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      child->expanded = true;
    }
  }
}

// Deletes the node with everything below it; the root cannot go this way. The name sets are left
// alone, so DeleteNode updates them before calling.
void UsersTree::RemoveNode(UsersTreeNode* node) {
  if (node == nullptr || node->parent == nullptr) return;
  if (manager_node_ != nullptr && ContainsNode(node, manager_node_)) manager_node_ = nullptr;
  if (observer_ != nullptr) observer_->TreeAboutToRebuild();
  UsersTreeNode* parent = node->parent;
  // Read before the flag is set, since Row() may renumber and clear it.
  const int row = node->Row();
  parent->rows_dirty_ = true;
  parent->children.erase(parent->children.begin() + row);
  if (observer_ != nullptr) observer_->TreeRebuilt();
}

// Climbs from `node` towards the root, so the cost is the depth of the tree and not the size of
// the subtree. A node contains itself.
bool UsersTree::ContainsNode(const UsersTreeNode* subtree, const UsersTreeNode* node) const {
  for (const UsersTreeNode* at = node; at != nullptr; at = at->parent) {
    if (at == subtree) return true;
  }
  return false;
}

// ---- Lookups --------------------------------------------------------------------------------

UsersTreeNode* UsersTree::FindUserNode(const std::string& name, UsersTreeNode* start) const {
  // Walks the tree depth first and takes the first match, ignoring case. A null `start` means the
  // whole tree, and a tree not yet filled gives null.
  if (start == nullptr) start = root_.get();
  if (start == nullptr) return nullptr;
  if (start->IsUser() && CompareNoCase(start->text, name) == 0) return start;
  for (const auto& child : start->children) {
    if (UsersTreeNode* found = FindUserNode(name, child.get())) return found;
  }
  return nullptr;
}

// Names must match exactly here, case included. An empty element ends the path, so {Sales, ""}
// finds Sales, and an empty path finds the office root.
UsersTreeNode* UsersTree::FindSectionNode(const std::vector<std::string>& path) const {
  UsersTreeNode* node = root_.get();
  if (node == nullptr) return nullptr;
  size_t first = 0;
  // Under a section root the first element names the root itself: with root Sales, {Sales, East}
  // starts its search at East among the root's children, and {West} finds nothing.
  if (node->kind == UsersTreeNode::kSectionRoot) {
    if (path.empty() || path[0] != node->text) return nullptr;
    first = 1;
  }
  for (size_t i = first; i < path.size() && !path[i].empty(); ++i) {
    UsersTreeNode* next = nullptr;
    for (const auto& child : node->children) {
      if (!child->IsUser() && child->text == path[i]) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    node = next;
  }
  return node;
}

bool UsersTree::IsSubsectionInTree(const UsersTreeNode& section, const std::string& name) const {
  return subsection_keys_.count(section.text + ";" + name) != 0;
}

// Looking at the first child is enough because InsertNode keeps sections ahead of users.
bool UsersTree::HasSections() const {
  return root_ != nullptr && !root_->children.empty() && !root_->children.front()->IsUser();
}

// Shows changes made to the records elsewhere without marking them as changed. The nested batches
// add up to one notice.
void UsersTree::RefreshUserNodes(UsersTreeNode* start) {
  if (start == nullptr) start = root_.get();
  if (start == nullptr) return;
  Batch batch(*this);
  if (start->IsUser()) UpdateUserNode(start, true);
  for (const auto& child : start->children) RefreshUserNodes(child.get());
}

// ---- Ticks ----------------------------------------------------------------------------------

uint32_t UsersTree::GetNodePermissions(const UsersTreeNode* node) const {
  uint32_t permission = 0;
  // The permission is kept as text and recovered by searching it, so "Reader or better" gives
  // Reader plus the or-better mark. The partial mark comes from the state instead, which is why a
  // partly ticked Author still reads as Author.
  if (Contains(node->permissions, "Reader")) {
    permission = kPermissionReader;
  } else if (Contains(node->permissions, "Author")) {
    permission = kPermissionAuthor;
  } else if (Contains(node->permissions, "Manager")) {
    permission = kPermissionManager;
  }
  if (Contains(node->permissions, " or better")) permission |= kPermissionOrBetter;
  if (node->state == kCheckPartial) permission |= kPermissionPartial;
  return permission;
}

std::pair<int32_t, uint32_t> UsersTree::GetNodeState(const UsersTreeNode* node) const {
  return {node->state, GetNodePermissions(node)};
}

// Works out what a section should show from its children. `direct` trusts the state stored on the
// immediate children, which suits callers that have just settled them; without it the answer is
// recomputed from the leaves up. A node without children answers with its own state.
std::pair<int32_t, uint32_t> UsersTree::ComputeAggregateState(const UsersTreeNode* node,
                                                              bool direct) const {
  if (node->children.empty()) return GetNodeState(node);
  bool all_unavailable = true, any_ticked = false, all_shared = true;
  std::vector<uint32_t> words;
  words.reserve(node->children.size());
  for (const auto& child : node->children) {
    const auto [state, permission] =
        direct ? GetNodeState(child.get()) : ComputeAggregateState(child.get(), false);
    if (state != kCheckUnavailable) all_unavailable = false;
    if (state == kCheckPartial || state == kCheckShared) any_ticked = true;
    if (state != kCheckShared) all_shared = false;
    words.push_back(permission & ~kPermissionMarks);
  }
  // One shared and one unavailable child give partial. Two shared children with Reader and Author
  // give shared with permission 0, as there is no common word to show.
  if (all_unavailable) return {kCheckUnavailable, 0};
  if (!any_ticked) return {kCheckNotShared, 0};
  if (all_shared) return {kCheckShared, CommonPermission(words)};
  return {kCheckPartial, 0};
}

// With several Managers the last in tree order is returned. The tree must have been filled.
UsersTreeNode* UsersTree::FindManagerNode() const {
  UsersTreeNode* found = nullptr;
  std::vector<UsersTreeNode*> stack = {root_.get()};
  while (!stack.empty()) {
    UsersTreeNode* node = stack.back();
    stack.pop_back();
    // An exact comparison, so a partial Manager or "Manager or better" does not count.
    if (node->IsUser() && GetNodePermissions(node) == kPermissionManager) found = node;
    // Pushed in reverse so that the children come off the stack in tree order.
    for (size_t i = node->children.size(); i-- > 0;) stack.push_back(node->children[i].get());
  }
  return found;
}

int UsersTree::CountManagers(const UsersTreeNode* node) const {
  int count = 0;
  if (node->IsUser() && node->state == kCheckShared && node->permissions == "Manager") ++count;
  for (const auto& child : node->children) count += CountManagers(child.get());
  return count;
}

// The gate for changing a tick: it refuses, asks, adjusts or stores, and returns whether the node
// was set. It touches one node; spreading to children and ancestors is the caller's work. An
// unavailable node is refused, so it stays so until FillTree makes new nodes.
bool UsersTree::SetNodePermissions(UsersTreeNode* node, int32_t state, uint32_t permission,
                                   bool interactive) {
  if (user_manager_) return false;
  if (node->state == kCheckUnavailable) return false;
  const bool own = node->IsUser() && node->user->get_username() == own_user_name_;
  if (node->IsUser() && !node->user->is_enabled() && state == kCheckShared) {
    Warn("This user is disabled and cannot be added to the share list:\n\n" +
         node->user->get_username());
    return false;
  }
  if (settings_.at_least_one_manager && node->IsUser() && node->state == kCheckShared &&
      GetNodePermissions(node) == kPermissionManager &&
      (state == kCheckNotShared || permission != kPermissionManager)) {
    // Counting the whole tree is needed just when the remembered Manager is the one to go. With
    // adam and carol as Managers, carol is remembered: demoting adam passes without a count
    // because carol remains, and demoting carol afterwards counts 1 and is refused.
    if (manager_node_ == nullptr) manager_node_ = FindManagerNode();
    if (node == manager_node_) {
      // Forgotten either way; the next such change searches again, whether this one is refused or
      // not.
      manager_node_ = nullptr;
      if (CountManagers(root_.get()) <= 1) return false;
    }
    if (own) {
      // ApplyToChildren passes false for `interactive`, so ticking a whole section leaves your own
      // Manager entry as it was rather than raising a question.
      if (settings_.own_manager_kept || !interactive) return false;
      if (!Ask(state == kCheckNotShared
                   ? "Are you sure want to remove yourself from the share list?"
                   : "Are you sure you don't want to be a Manager for this document?")) {
        return false;
      }
    }
  }
  // Here the request is altered instead of refused: your own ticked entry ends up shared as
  // Manager and the call goes on to succeed.
  if (settings_.own_manager_kept && own && node->state == kCheckShared &&
      (permission != kPermissionManager || state != kCheckShared)) {
    state = kCheckShared;
    permission = kPermissionManager;
  }
  // A Manager who stops being one must not remain remembered, or later demotions would pass on the
  // strength of that entry.
  if (node == manager_node_ && (state != kCheckShared || permission != kPermissionManager)) {
    manager_node_ = nullptr;
  }
  node->permissions = PermissionText(permission);
  node->state = state;
  Changed(node);
  // Ticks set before the user has done anything, as when a list is loaded, do not count as a
  // change to save.
  if (user_has_interacted_ && observer_ != nullptr) observer_->ChangeNotice();
  return true;
}

// Sets a node and brings the rest of the tree into line: the children first, then the node, then
// its ancestors. False means that at least part of the request was refused, though other parts may
// have been applied.
bool UsersTree::SetNodeState(UsersTreeNode* node, int32_t state, uint32_t permission) {
  Batch batch(*this);
  if (node->HasChildren() && state != 0 && state != kCheckPartial) {
    if (ApplyToChildren(node, state, permission)) {
      const bool accepted = SetNodePermissions(node, state, permission, true);
      if (accepted) UpdateAncestors(node);
      return accepted;
    }
    // Some child refused, so the section shows what its children became. Sharing a section of
    // three with one unavailable user ticks two, and the section turns partial instead of shared.
    const auto [aggregate, word] = ComputeAggregateState(node, true);
    SetNodePermissions(node, aggregate, word, true);
    UpdateAncestors(node);
    return false;
  }
  const bool accepted = SetNodePermissions(node, state, permission, true);
  if (accepted && state != 0) UpdateAncestors(node);
  return accepted;
}

// Goes on after a refusal, so that those who can take the permission do; the result is false if
// any node refused. Subsections are settled from the inside out, which lets each be aggregated
// from its direct children.
bool UsersTree::ApplyToChildren(UsersTreeNode* node, int32_t state, uint32_t permission) {
  if (state == kCheckPartial) state = kCheckShared;
  bool failed = false;
  for (const auto& owned : node->children) {
    UsersTreeNode* child = owned.get();
    if (child->HasChildren()) {
      if (ApplyToChildren(child, state, permission)) {
        SetNodePermissions(child, state, permission, false);
      } else {
        const auto [aggregate, word] = ComputeAggregateState(child, true);
        SetNodePermissions(child, aggregate, word, false);
        failed = true;
      }
    } else if (!SetNodePermissions(child, state, permission, false)) {
      failed = true;
    }
  }
  return !failed;
}

// Once an ancestor comes out the same, those above it cannot change either, and the climb stops.
// Ticking a second user out of ten finds the section already partial with permission 0 and ends
// there.
void UsersTree::UpdateAncestors(UsersTreeNode* node) {
  for (UsersTreeNode* parent = node->parent; parent != nullptr; parent = parent->parent) {
    const auto [state, permission] = ComputeAggregateState(parent, true);
    // The partial mark is the state's, not the text's: compare the words without it, or
    // every partial ancestor would be set again up to the root.
    if (state == parent->state &&
        permission == (GetNodePermissions(parent) & ~kPermissionPartial)) {
      break;
    }
    SetNodePermissions(parent, state, permission, true);
  }
}

// A click on the tick box. What it does depends on the state: an empty box is shared as Reader, a
// partial one is cleared or filled, and a full one is cleared.
void UsersTree::ToggleNode(UsersTreeNode* node) {
  if (node == nullptr || settings_.read_only) return;
  const uint32_t permission = GetNodePermissions(node);
  const uint32_t plain = permission & ~kPermissionMarks;
  switch (node->state) {
    case kCheckNotShared:
      SetNodeState(node, kCheckShared, kPermissionReader);
      next_partial_toggle_checks_ = false;
      break;
    case kCheckPartial:
      if (node->HasChildren()) {
        // Successive clicks on partial sections alternate between clearing and ticking. If the
        // last Manager refuses to be cleared, the section stays partial, and the next click ticks
        // the others instead of trying the same again.
        if (next_partial_toggle_checks_) {
          SetNodeState(node, kCheckShared, kPermissionReader);
        } else {
          SetNodeState(node, kCheckNotShared, 0);
        }
        next_partial_toggle_checks_ = !next_partial_toggle_checks_;
      } else {
        // A partly shared user keeps the permission already shown and becomes fully shared.
        SetNodeState(node, kCheckShared, plain != 0 ? plain : kPermissionReader);
      }
      break;
    default:
      // The first click on "Reader or better" narrows it to plain Reader, and the next one clears
      // it. Unavailable nodes also arrive here and are refused further down.
      if ((permission & kPermissionOrBetter) != 0) {
        SetNodeState(node, kCheckShared, plain != 0 ? plain : kPermissionReader);
      } else {
        SetNodeState(node, kCheckNotShared, 0);
      }
      break;
  }
}

bool UsersTree::PermissionCommand(UsersTreeNode* node, int32_t command) {
  uint32_t permission = 0;
  switch (command) {
    case kCommandReader:
      permission = kPermissionReader;
      break;
    case kCommandAuthor:
      permission = kPermissionAuthor;
      break;
    case kCommandManager:
      permission = kPermissionManager;
      break;
    default:
      return false;
  }
  // Set before the tick is changed, so that SetNodePermissions sends its change notice for this
  // very command.
  user_has_interacted_ = true;
  if (node == nullptr) return false;
  return SetNodeState(node, kCheckShared, permission);
}

// Compares the whole text, so "Reader or better" marks no menu entry and gives 0.
int32_t UsersTree::MarkedPermissionCommand(const UsersTreeNode* node) const {
  if (node == nullptr) return 0;
  if (node->permissions == "Reader") return kCommandReader;
  if (node->permissions == "Author") return kCommandAuthor;
  if (node->permissions == "Manager") return kCommandManager;
  return 0;
}

// ---- Share lists ----------------------------------------------------------------------------

void UsersTree::GetShareList(vaulder_object_share_list& list, std::vector<std::string>* names,
                             UsersTreeNode* start) const {
  // A null `start` empties the outputs and reads the whole tree. The recursion passes real nodes,
  // so it adds to what is there; a caller naming a node must clear the outputs itself.
  if (start == nullptr) {
    list.remove_all();
    if (names != nullptr) names->clear();
    start = root_.get();
    if (start == nullptr) return;
  }
  if (start->IsUser()) {
    if (start->state == kCheckPartial || start->state == kCheckShared) {
      // Sections are not listed, just their users. A partial Author goes in as Author plus the
      // partial mark, from which ApplyShareList restores the partial state.
      list.set_permissions(start->text, GetNodePermissions(start));
      if (names != nullptr) names->push_back(start->text);
    }
    return;
  }
  for (const auto& child : start->children) GetShareList(list, names, child.get());
}

// Sets the users from the list and then each section from its children, in that order because a
// section's state is worked out from theirs. With `add_only`, users missing from the list keep
// their ticks instead of losing them.
void UsersTree::ApplyShareList(const vaulder_object_share_list& list, bool add_only,
                               UsersTreeNode* start) {
  if (start == nullptr) start = root_.get();
  if (start == nullptr) return;
  Batch batch(*this);
  if (start->IsUser()) {
    uint32_t permission = 0;
    if (list.get_permissions(start->text, &permission)) {
      SetNodePermissions(start,
                         (permission & kPermissionPartial) != 0 ? kCheckPartial : kCheckShared,
                         permission, true);
    } else if (!add_only) {
      SetNodePermissions(start, start->usable ? kCheckNotShared : kCheckUnavailable, 0, true);
    }
    return;
  }
  for (const auto& child : start->children) ApplyShareList(list, add_only, child.get());
  const auto [state, permission] = ComputeAggregateState(start, true);
  SetNodePermissions(start, state, permission, true);
}

// Does two things: warns of listed users who are disabled or unknown, then applies the list to the
// tree, even when there was nothing to warn of. True means that the tree can be edited and now
// leaves out names the list had, so keeping the changes would alter the list.
bool UsersTree::ReportDisabledUsers(const vaulder_object_share_list& list, bool add_only) {
  std::vector<std::string> names;
  // The list moves `at` on by itself, and -1 marks its end.
  for (int32_t at = list.get_first_share_position(); at != -1;) {
    std::string name;
    uint32_t permission = 0;
    list.get_next_share(&at, &name, &permission);
    const vaulder_user* user = users_->lookup(name, false);
    if (user == nullptr) {
      // Share lists come from other members: a name the office's list lacks is shown as a
      // disabled member would be, not a reason to stop.
      vaulder::WriteLogLine("CUsersTreeCtrl::ReportDisabledUsers: unknown user " + name);
      names.push_back(name);
    } else if (!user->is_enabled()) {
      names.push_back(name);
    }
  }
  if (!names.empty()) {
    std::string text;
    if (settings_.read_only) {
      if (names.size() == 1) {
        text =
            "The following user is on the share list(s), but is disabled\nand so will not be "
            "displayed in the tree:\n\n    " +
            names[0] +
            "\n\nPlease contact a Manager of the document(s) to have this user\nremoved from "
            "the share list(s).\n";
      } else {
        text =
            "The following users are on the share list(s), but are disabled\nand so will not be "
            "displayed in the tree:\n\n";
        for (const std::string& name : names) text += "    " + name + "\n";
        text +=
            "\nPlease contact a Manager of the document(s) to have these users\nremoved from "
            "the share list(s).\n";
      }
    } else if (names.size() == 1) {
      text =
          "The following user is disabled and will be removed from\nthe share list(s) if you "
          "choose to keep the changes:\n\n    " +
          names[0];
    } else {
      text =
          "The following users are disabled and will be removed from\nthe share list(s) if you "
          "choose to keep the changes:\n\n";
      for (const std::string& name : names) text += "    " + name + "\n";
    }
    Warn(text);
  }
  ApplyShareList(list, add_only);
  return !settings_.read_only && !names.empty();
}

// ---- Security Officers ----------------------------------------------------------------------

int UsersTree::CountSecurityOfficers(const UsersTreeNode* node, const std::string& section) const {
  // Compares the section in the record, so counting from the office root for section "" passes
  // over the officers of Sales.
  int count = 0;
  if (node->IsUser() && node->user->is_security_officer() && node->user->get_section() == section) {
    ++count;
  }
  for (const auto& child : node->children) count += CountSecurityOfficers(child.get(), section);
  return count;
}

// True when the office, or the section this view is restricted to, can spare this officer. The
// scope is the surrounding section or root, since an officer in a subsection counts towards the
// section.
bool UsersTree::IsNotLastSecurityOfficer(UsersTreeNode* node, bool message) {
  UsersTreeNode* scope = node->parent;
  if (scope == nullptr) return false;
  if (scope->kind == UsersTreeNode::kSubsection) scope = scope->parent;
  const std::string section = node->user->get_section();
  if (CountSecurityOfficers(scope, section) >= 2) return true;
  // A section below the office root may lose its last officer. The rule binds at the root: a lone
  // office-level officer counts 1 there and is refused.
  if (scope->kind == UsersTreeNode::kSection) return true;
  if (message) {
    Warn(section.empty() ? "There must be at least one " +
                               vaulder_gui::OfficeNameShown(office_name_) + " Security Officer."
                         : "There must be at least one Security Officer for this Section.");
  }
  return false;
}

// ---- Editing in user-manager mode -----------------------------------------------------------

const vaulder_user& UsersTree::OwnUser() const { return *users_->lookup(own_user_name_, true); }

// Takes a node out without deleting it; the caller owns it until it is inserted again. The
// observer is not told, so the caller must surround this with rebuild notices.
std::unique_ptr<UsersTreeNode> UsersTree::DetachNode(UsersTreeNode* node) {
  UsersTreeNode* parent = node->parent;
  const int row = node->Row();
  parent->rows_dirty_ = true;
  std::unique_ptr<UsersTreeNode> owned = std::move(parent->children[static_cast<size_t>(row)]);
  parent->children.erase(parent->children.begin() + row);
  owned->parent = nullptr;
  return owned;
}

// With `ask` false this is a silent test: no question and no warning, just the answer.
bool UsersTree::CanDeleteNode(UsersTreeNode* node, bool ask) {
  if (node == nullptr || node->kind == UsersTreeNode::kOfficeRoot ||
      node->kind == UsersTreeNode::kSectionRoot || node->parent == nullptr) {
    return false;
  }
  if (node->IsUser() && node->user->is_security_officer() && !IsNotLastSecurityOfficer(node, ask)) {
    return false;
  }
  return !ask || Ask("Are you sure you want to delete the selected item?");
}

// In user-manager mode a deleted user's record is marked kUserDeleted and not removed from
// `users_`. With `ask` false the checks of CanDeleteNode are skipped, but an established user is
// still refused.
bool UsersTree::DeleteNode(UsersTreeNode* node, bool ask) {
  if (node == nullptr || node->parent == nullptr) return false;
  if (user_manager_) {
    if (ask && !CanDeleteNode(node, ask)) return false;
    if (node->IsUser()) {
      if (node->user->get_change_mark() != vaulder_user::kNew) {
        Warn("You cannot delete an established user.");
        return false;
      }
      node->user->set_change_mark(kUserDeleted);
      user_names_.erase(node->user->get_username());
    } else {
      // Backwards, because a successful delete removes the child at that index. New users are gone
      // even if an established one then keeps the section in place.
      for (size_t i = node->children.size(); i-- > 0;) {
        static_cast<void>(DeleteNode(node->children[i].get(), false));
      }
      // An established user cannot go, and a section that still holds one stays with it.
      if (node->HasChildren()) return false;
      // The keys are built from the node's and its parent's text, so they go before RemoveNode
      // deletes the node.
      if (node->kind == UsersTreeNode::kSection) {
        section_names_.erase(node->text);
      } else {
        subsection_keys_.erase(node->parent->text + ";" + node->text);
      }
    }
  } else if (ask && !node->IsUser()) {
    return false;
  }
  RemoveNode(node);
  return true;
}

// An officer of a subsection may move nobody. Ordinary users may go anywhere, while an officer may
// leave the section just if IsNotLastSecurityOfficer agrees, which shows a warning otherwise.
// Moves within the same section need no such check.
bool UsersTree::CanMoveNode(UsersTreeNode* node, UsersTreeNode* target) {
  if (OwnUser().is_subsection_security_officer()) return false;
  if (node == nullptr || !node->IsUser()) return false;
  if (!node->user->is_security_officer() || target == nullptr) return true;
  if (target->IsUser()) return false;
  const std::string section =
      target->kind == UsersTreeNode::kSubsection ? target->parent->text : target->text;
  if (section == node->user->get_section()) return true;
  return IsNotLastSecurityOfficer(node, true);
}

// Callers check the move first; nothing is refused here. It is announced as a rebuild, as the node
// leaves one parent and joins another.
UsersTreeNode* UsersTree::MoveNode(UsersTreeNode* target, UsersTreeNode* node) {
  if (observer_ != nullptr) observer_->TreeAboutToRebuild();
  UsersTreeNode* moved = InsertNode(target, DetachNode(node));
  {
    Batch batch(*this);
    // Follows the insert because it takes the new section path from the new parent. Passing false
    // marks an unchanged record as changed.
    UpdateUserNode(moved, false);
    batch_changed_ = false;
  }
  if (observer_ != nullptr) {
    observer_->TreeRebuilt();
    observer_->ScrollTo(moved);
  }
  return moved;
}

// A user already in the wanted place counts as success, with no change notice. An unknown path
// gives false and makes no section.
bool UsersTree::MoveUserToNewSection(UsersTreeNode* node, const std::vector<std::string>& path) {
  if (node == nullptr) VAULDER_FATAL("CUsersTreeCtrl::MoveUserToNewSection");
  UsersTreeNode* target = FindSectionNode(path);
  if (target == nullptr) return false;
  if (target != node->parent) {
    if (!CanMoveNode(node, target)) return false;
    MoveNode(target, node);
    if (observer_ != nullptr) observer_->ChangeNotice();
  }
  return true;
}

bool UsersTree::DropUser(UsersTreeNode* dragged, UsersTreeNode* over) {
  // A drop on empty space means the root, and a drop on a user means the section that user is in.
  // A drop that would leave the user in place is refused.
  UsersTreeNode* target = over != nullptr ? over : root_.get();
  if (target != nullptr && target->IsUser()) target = target->parent;
  if (dragged == nullptr || target == nullptr || target == dragged || target == dragged->parent ||
      !CanMoveNode(dragged, target)) {
    return false;
  }
  MoveNode(target, dragged);
  if (observer_ != nullptr) observer_->ChangeNotice();
  return true;
}

void UsersTree::GetAllSectionsHelper(const UsersTreeNode* start,
                                     std::vector<std::vector<std::string>>& out) const {
  if (start == nullptr || start->parent == nullptr) return;
  const auto& siblings = start->parent->children;
  // Covers `start` and the siblings after it, so callers pass a first child. Sales with East, then
  // West, gives {Sales}, {Sales, East}, {West}.
  for (size_t i = static_cast<size_t>(start->Row()); i < siblings.size(); ++i) {
    const UsersTreeNode* node = siblings[i].get();
    if (node->IsUser()) break;  // users follow every section
    std::vector<std::string> path;
    // The root's text is left out: under the office root it is a caption.
    for (const UsersTreeNode* at = node; at != nullptr && at->parent != nullptr; at = at->parent) {
      path.insert(path.begin(), at->text);
    }
    // Below a section root the section is the root itself.
    if (root_->kind == UsersTreeNode::kSectionRoot) path.insert(path.begin(), root_->text);
    if (path.empty() || path.front().empty()) VAULDER_FATAL("CUsersTreeCtrl::GetAllSectionsHelper");
    out.push_back(std::move(path));
    // The first child may be a user; the loop in the nested call then ends at once and adds
    // nothing.
    if (node->HasChildren()) GetAllSectionsHelper(node->children.front().get(), out);
  }
}

// Renames the section in the name sets as well as on the node. Subsection keys contain the
// section's name, so renaming Sales to Retail turns "Sales;East" into "Retail;East". The office
// root cannot be renamed.
void UsersTree::RenameSectionNode(UsersTreeNode* node, const std::string& name) {
  if (node == nullptr || node->IsUser() || node->kind == UsersTreeNode::kOfficeRoot) return;
  if (node->kind == UsersTreeNode::kSubsection) {
    subsection_keys_.erase(node->parent->text + ";" + node->text);
    subsection_keys_.insert(node->parent->text + ";" + name);
  } else {
    section_names_.erase(node->text);
    section_names_.insert(name);
    for (const auto& child : node->children) {
      if (child->IsUser()) continue;
      subsection_keys_.erase(node->text + ";" + child->text);
      subsection_keys_.insert(name + ";" + child->text);
    }
    if (node->kind == UsersTreeNode::kSectionRoot) restricted_section_ = name;
  }
  // Comes after the keys, which are erased by the old text, and before MarkSubtreeModified, which
  // writes the new name into the users' records.
  node->text = name;
  Changed(node);
  MarkSubtreeModified(node);
}

// A null node means the whole tree. Each user below is rewritten from its present place and,
// unless already marked, marked as changed.
void UsersTree::MarkSubtreeModified(UsersTreeNode* node) {
  if (node == nullptr) node = root_.get();
  if (node == nullptr) return;
  Batch batch(*this);
  std::vector<UsersTreeNode*> stack{node};
  while (!stack.empty()) {
    UsersTreeNode* at = stack.back();
    stack.pop_back();
    if (at->IsUser()) UpdateUserNode(at, false);
    for (const auto& child : at->children) stack.push_back(child.get());
  }
}

// Gathers the commands to grey out, first by the rank of the logged-in officer and then by the
// node clicked. Both may grey the same command. Without a node just the rank counts.
UsersTree::MenuState UsersTree::UserManagerMenuState(const UsersTreeNode* node) const {
  MenuState state;
  const vaulder_user& own = OwnUser();
  const bool subsection_officer = own.is_subsection_security_officer();
  if (!restricted_section_.empty() || own.is_section_security_officer() || subsection_officer) {
    state.greyed.insert(kCommandNewSection);
  }
  const bool section_node = node != nullptr && !node->IsUser();
  if (subsection_officer) {
    state.greyed.insert(kCommandNewSubsection);
    if (section_node) {
      state.greyed.insert({kCommandDelete, kCommandEditSection, kCommandMoveUser});
    }
  }
  if (node == nullptr) return state;
  switch (node->kind) {
    case UsersTreeNode::kOfficeRoot:
      state.greyed.insert(
          {kCommandDelete, kCommandMoveUser, kCommandEditSection, kCommandNewSubsection});
      break;
    case UsersTreeNode::kSectionRoot:
      state.greyed.insert({kCommandDelete, kCommandMoveUser, kCommandEditSection});
      if (subsection_officer) state.greyed.insert(kCommandNewUser);
      break;
    case UsersTreeNode::kSection:
    case UsersTreeNode::kSubsection:
      // The menu offers deletion for empty sections alone, though DeleteNode itself can clear out
      // one with new users.
      if (node->HasChildren()) state.greyed.insert(kCommandDelete);
      state.greyed.insert(kCommandMoveUser);
      state.default_command = kCommandEditSection;
      break;
    case UsersTreeNode::kUser:
      state.default_command = kCommandEditSection;
      // A subsection needs a section to belong to, and this user has none.
      if (node->user->get_section().empty()) state.greyed.insert(kCommandNewSubsection);
      break;
  }
  return state;
}

}  // namespace vaulder_app
