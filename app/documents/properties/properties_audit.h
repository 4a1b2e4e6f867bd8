// The audit page ("Vaulder - Document Audit", "Vaulder - Message Audit"): the signed actions
// recorded on one document or message and the signatures that protect its properties, share
// list, version properties and version contents; any of them opens the signature viewer. The
// share-list change details dialog ("Vaulder - Modify Share List Audit Details") lists the
// users one "Modify Share List" entry added and removed. Both only read what they are given.
// GUI thread only.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_AUDIT_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_AUDIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/properties/properties_page.h"

class QTreeWidget;
class vaulder_digital_signature;
class vaulder_object_share_list_change;
class vaulder_user_info;

namespace vaulder_app {

// The signature viewer as the audit page reaches it; the shell serves it over the engine and
// the users area.
class AuditPageHost {
 public:
  enum class SignatureShown { kShown, kKilled, kUnknownSigner };
  virtual ~AuditPageHost() = default;
  // Reads the signer's record by the signature's signer name and shows the viewer with
  // `text`; kUnknownSigner (nothing shown) when the record cannot be read.
  virtual SignatureShown ShowSignature(QWidget* parent, const std::string& text,
                                       const vaulder_digital_signature& signature) = 0;
};

struct AuditDialogParams {
  // Type 1 a document, 2 a message.
  vaulder_object_info* info = nullptr;
  AuditPageHost* host = nullptr;
  // All users of the office, for full names; not owned.
  const vaulder_user_info* users = nullptr;
  QWidget* parent = nullptr;
};

// The permission text of a share-list change: "Reader", "Author", "Manager", else the word in
// hexadecimal (other members' lists can hold any word).
std::string AuditPermissionText(uint32_t permissions);

class CModifyShareListAuditDetailsDlg final : public vaulder_gui::CResizeDialog,
                                              public vaulder_gui::RegisteredDialog {
 public:
  CModifyShareListAuditDetailsDlg(const vaulder_object_share_list_change& change,
                                  const vaulder_user_info* users, QWidget* parent);

  void reject() override;

  QTreeWidget* Additions() const { return additions_; }
  QTreeWidget* Removals() const { return removals_; }

 protected:
  void OnInitDialog() override;

 private:
  void Fill(QTreeWidget* list, bool additions);

  const vaulder_object_share_list_change& change_;
  const vaulder_user_info* users_;
  QTreeWidget* additions_;
  QTreeWidget* removals_;
};

class CObjectAuditDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  enum : int { kDetails = 1554, kVerifyAudit = 1553, kVerifySignature = 1552 };
  // Item data of the signature rows.
  static constexpr int32_t kMetadataRow = 0x7FFFFFFF;
  static constexpr int32_t kShareListRow = 0x7FFFFFFE;

  explicit CObjectAuditDlg(AuditDialogParams& params);

  void accept() override;
  void reject() override;

  void OnDetails();
  void OnVerifyAudit();
  void OnVerifySignature();

  QTreeWidget* AuditList() const { return audits_; }
  QTreeWidget* SignatureList() const { return signatures_; }
  QPushButton* Button(int id) const;

 protected:
  void OnInitDialog() override;

 private:
  void Fill();
  void EnableButtons();
  void Show(const std::string& text, const vaulder_digital_signature& signature);
  void SaveLayout();
  bool IsDocument() const;

  AuditDialogParams& params_;
  QTreeWidget* audits_;
  QTreeWidget* signatures_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_AUDIT_H
