// What the create wizard's share page reaches beyond the documents area: the office's users
// tree (a widget of the users area, held through `CreateWizUsersTree`), the share-group and
// folder-users confirmation, key signing on demand and the secure-delete warning
// (`CreateWizServices`). The shell implements them over the users area's controls and the
// prompt seam; tests use the same implementation with recording dialogs. GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_CREATE_WIZ_SEAMS_H
#define APP_DOCUMENTS_CREATE_CREATE_WIZ_SEAMS_H

#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

using CreateWizSignatures = std::vector<std::unique_ptr<vaulder_user_key_signature>>;

// The users tree of the share page: the office's sections and users with a tick and a
// permission per user.
class CreateWizUsersTree {
 public:
  virtual ~CreateWizUsersTree() = default;
  // The control, a child of the page it was made for.
  virtual QWidget* Widget() = 0;
  virtual bool IsEmpty() = 0;
  // The first item is a user (the office has no sections).
  virtual bool FirstItemIsUser() = 0;
  // Ticks the members of `list` (added to the ticks when `add_only`), first warning about
  // disabled or unknown members.
  virtual void ApplyShareList(const vaulder_object_share_list& list, bool add_only) = 0;
  // The ticked users with their permissions.
  virtual void GetShareList(vaulder_object_share_list& out) = 0;
  // "Show flat list" and "Show selected shares only (read-only)"; each logs its time to the
  // debug pane.
  virtual void ShowFlatTree(bool flat) = 0;
  virtual void ShowOnlyShares(bool only) = 0;
  virtual bool HasSelection() = 0;
  virtual bool SelectedIsUser() = 0;
  virtual bool IsReadOnly() = 0;
  // Menu 44 (Reader, Author, Manager) for the selected item, popped up at `button`.
  virtual void PermissionMenu(QWidget* button) = 0;
  virtual void Details() = 0;
  virtual void Fingerprint() = 0;
  // Called after each tick or permission the user changed, and after each selection change.
  virtual void SetListeners(std::function<void()> changed, std::function<void()> selection) = 0;
};

class CreateWizServices {
 public:
  virtual ~CreateWizServices() = default;
  // The users tree over `users` (which outlives it), with the "Permissions" column unless
  // `without_permissions`, filled for the user `own_name`.
  virtual std::unique_ptr<CreateWizUsersTree> MakeUsersTree(QWidget* parent,
                                                            vaulder_user_info& users,
                                                            const std::string& own_name,
                                                            bool without_permissions) = 0;
  // The share-group confirmation of group `index`: OK (1) with the confirmed members in
  // `confirmed`; -2 when the registry closed it.
  virtual int ConfirmShareGroup(QWidget* owner, const vaulder_share_groups& groups, int32_t index,
                                vaulder_user_info& users, vaulder_object_share_list& confirmed) = 0;
  // The same confirmation over a list (the users of a document folder).
  virtual int ConfirmShareList(QWidget* owner, const vaulder_object_share_list& list,
                               vaulder_user_info& users, vaulder_object_share_list& confirmed) = 0;
  // Key signing on demand over `share_list`: 1 OK (the list may be cut down, signatures
  // appended), -2 closed by the registry, anything else cancelled.
  virtual int KeySigningOnDemand(QWidget* owner, vaulder_user_info& users,
                                 vaulder_object_share_list& share_list,
                                 CreateWizSignatures& signatures) = 0;
  // The secure-delete warning (kind 5) unless the user switched it off.
  virtual void ShowSecureDeleteWarning(QWidget* owner) = 0;
  // The picture of a trust level (1 untrusted, 2 indirectly trusted, 3 trusted).
  virtual QPixmap TrustImage(int32_t level) = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_CREATE_WIZ_SEAMS_H
