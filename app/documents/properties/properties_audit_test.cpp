// The audit page over a fixture document: the audit rows, the five signature rows of two
// versions (the second without content), Details only on "Modify Share List", the details
// dialog's names (a user who left shows an empty full name, an unnamed word in hexadecimal),
// the texts handed to the signature viewer, and a signer unknown to the database told to the
// user with the page left open.
#include "app/documents/properties/properties_audit.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>

#include "app/core/object_info_parts.h"
#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_list_change.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::MakePageInfo;
using testing::MakeSignature;
using testing::PageVersion;

class RecordingAuditHost final : public AuditPageHost {
 public:
  SignatureShown ShowSignature(QWidget*, const std::string& text,
                               const vaulder_digital_signature& signature) override {
    // The call is recorded before the answer is chosen, so a signer reported as unknown still
    // leaves an entry in `shown`, which the last test reads with back().
    shown.emplace_back(text, signature.get_signer_name());
    return known ? SignatureShown::kShown : SignatureShown::kUnknownSigner;
  }
  std::vector<std::pair<std::string, std::string>> shown;
  bool known = true;
};

class AuditPageTest : public ::testing::Test {
 protected:
  // A page registers itself and reports through message boxes, so the registry and the scripted
  // boxes are installed before any test creates one.
  AuditPageTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    users_ = testing::MakeUserList({{"u", "You Ser"}, {"sam", "Sam Sample"}, {"una", "Una"}});
    Build(1);
  }
  // Members are destroyed after this body runs, so the two globals are cleared here, while
  // `boxes_` and `registry_` still exist; otherwise they would point at dead objects.
  ~AuditPageTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  // Replaces info_ and points params_ at the new object. A page keeps a reference to params_, so a
  // page from an earlier Build must be finished before this runs again.
  void Build(uint32_t type) {
    PageVersion first;
    first.id = 1;
    PageVersion second;
    second.id = 2;
    // An incomplete version gets no datastream signature below, which is why two versions give
    // five rows and not six: 2 for the object, 2 for version 1 and 1 for version 2.
    second.complete = false;
    auto base = MakePageInfo(21, "audit.doc", {}, {}, {first, second});
    info_ = std::make_unique<vaulder_object_info>();
    info_->begin(kPartsAudit, type, 21, 5);
    info_->get_header_metadata_unique_id_signature() = MakeSignature({"u"});
    info_->get_share_list_signature() = MakeSignature({"sam"});
    for (int i = 0; i < base->get_versions().GetSize(); ++i) {
      auto* version = new vaulder_object_version_info();
      version->version_id = base->get_versions()[i]->version_id;
      version->complete = base->get_versions()[i]->complete;
      version->metadata_signature = MakeSignature({"u"});
      if (version->complete) version->datastream_signature = MakeSignature({"una"});
      info_->get_versions().Add(version);
    }
    auto* lock = new vaulder_object_audit_info();
    lock->action = 2;
    lock->action_text = "Lock";
    lock->user_name = "u";
    lock->time = 1700000000;
    lock->version_text = "1";
    lock->signature = MakeSignature({"u"});
    info_->get_audits().Add(lock);
    auto* share = new vaulder_object_audit_info();
    share->action = 7;
    share->action_text = "Modify Share List";
    share->user_name = "sam";
    share->time = 1700000100;
    share->signature = MakeSignature({"sam"});
    // One entry for each form of the permission text: 1 reads Reader, 499 Author and 4095 Manager,
    // while 0x3FF has no name and shows in hexadecimal. "gone" is not in users_, which gives the
    // empty full name.
    share->share_list_change.add(1, "sam");
    share->share_list_change.add(499, "gone");
    share->share_list_change.add(0x3FF, "una");
    share->share_list_change.remove(4095, "u");
    info_->get_audits().Add(share);
    params_.info = info_.get();
    params_.host = &host_;
    params_.users = users_.get();
  }
  static std::vector<std::string> Column(QTreeWidget* list, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      out.push_back(list->topLevelItem(i)->text(column).toStdString());
    }
    return out;
  }

  // Members are destroyed in reverse order, so the profile, declared first, outlives everything
  // below it, and params_, which holds bare pointers to host_, users_ and info_, goes first.
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingAuditHost host_;
  std::unique_ptr<vaulder_user_info> users_;
  std::unique_ptr<vaulder_object_info> info_;
  AuditDialogParams params_;
};

TEST_F(AuditPageTest, AuditRowsAndFiveSignatureRowsForTwoVersions) {
  CObjectAuditDlg page(params_);
  page.show();
  EXPECT_EQ(page.windowTitle(), "Vaulder - Document Audit");
  EXPECT_FALSE(page.OkButton()->isVisible());
  EXPECT_FALSE(page.OkButton()->isEnabled());
  EXPECT_EQ(Column(page.AuditList(), 1), (std::vector<std::string>{"Lock", "Modify Share List"}));
  EXPECT_EQ(Column(page.AuditList(), 3), (std::vector<std::string>{"1", ""}));
  EXPECT_EQ(Column(page.SignatureList(), 0),
            (std::vector<std::string>{"Metadata", "Share List", "Version 1 Metadata",
                                      "Version 1 Datastream", "Version 2 Metadata"}));
  EXPECT_EQ(Column(page.SignatureList(), 1),
            (std::vector<std::string>{"u", "sam", "u", "una", "u"}));
  // The item data tells the rows apart: the two object rows carry kMetadataRow and kShareListRow,
  // a version's metadata row its id, and its datastream row the id negated, so version 1 gives 1
  // and -1.
  std::vector<int> data;
  for (int i = 0; i < 5; ++i) {
    data.push_back(page.SignatureList()->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  }
  EXPECT_EQ(data, (std::vector<int>{0x7FFFFFFF, 0x7FFFFFFE, 1, -1, 2}));
  // No row has been chosen in either list yet, so each of the three buttons must be off.
  for (int id : {CObjectAuditDlg::kDetails, CObjectAuditDlg::kVerifyAudit,
                 CObjectAuditDlg::kVerifySignature}) {
    EXPECT_FALSE(page.Button(id)->isEnabled()) << id;
  }
}

TEST_F(AuditPageTest, DetailsOnlyForAShareListChangeWithNamesAndWords) {
  CObjectAuditDlg page(params_);
  page.show();
  int children = 0;
  std::vector<std::vector<std::string>> added;
  std::vector<std::vector<std::string>> removed;
  // Receives the dialog the page opens, reads its lists while it is shown and ends it with
  // reject() so that there is a result to return. The cast to a reference throws if the page opens
  // a dialog of another class.
  page.child_runner = [&](QDialog& child) {
    ++children;
    auto& details = dynamic_cast<CModifyShareListAuditDetailsDlg&>(child);
    details.show();
    EXPECT_EQ(details.windowTitle(), "Vaulder - Modify Share List Audit Details");
    for (int column = 0; column < 3; ++column) {
      added.push_back(Column(details.Additions(), column));
      removed.push_back(Column(details.Removals(), column));
    }
    details.reject();
    return details.result();
  };
  page.AuditList()->setCurrentItem(page.AuditList()->topLevelItem(0));
  EXPECT_FALSE(page.Button(CObjectAuditDlg::kDetails)->isEnabled());
  EXPECT_TRUE(page.Button(CObjectAuditDlg::kVerifyAudit)->isEnabled());
  // Called directly, past the disabled button, to show that the handler itself opens nothing for a
  // "Lock" entry.
  page.OnDetails();
  EXPECT_EQ(children, 0);
  page.AuditList()->setCurrentItem(page.AuditList()->topLevelItem(1));
  EXPECT_TRUE(page.Button(CObjectAuditDlg::kDetails)->isEnabled());
  page.Button(CObjectAuditDlg::kDetails)->click();
  // Fatal on failure, because added and removed are indexed below and stay empty when no dialog
  // was opened.
  ASSERT_EQ(children, 1);
  EXPECT_EQ(added[0], (std::vector<std::string>{"sam", "gone", "una"}));
  EXPECT_EQ(added[1], (std::vector<std::string>{"Sam Sample", "", "Una"}));
  EXPECT_EQ(added[2], (std::vector<std::string>{"Reader", "Author", "0x3FF"}));
  EXPECT_EQ(removed[0], (std::vector<std::string>{"u"}));
  EXPECT_EQ(removed[2], (std::vector<std::string>{"Manager"}));
}

TEST_F(AuditPageTest, TheViewerGetsEachRowsTextAndAnUnknownSignerIsTold) {
  struct Row {
    uint32_t type;
    int row;
    const char* text;
  };
  // `row` is a position in the signature list: 0 metadata, 1 share list, 2 version 1 metadata, 3
  // version 1 datastream.
  const Row rows[] = {
      {1, 0,
       "This digital signature applies to the document properties.  This includes document "
       "name, document path, notes, and tasks."},
      {1, 1, "This digital signature applies to the document share list."},
      {1, 2,
       "This digital signature applies to the document version properties, including "
       "description."},
      {1, 3, "This digital signature applies to the document version content."},
      {2, 1, "This digital signature applies to the message share list."},
      {2, 3, "This digital signature applies to the message version (attachments) content."},
  };
  for (const Row& row : rows) {
    Build(row.type);
    // host_ outlives each page, so its record is emptied for the count of 1 below to mean this
    // click alone.
    host_.shown.clear();
    CObjectAuditDlg page(params_);
    page.show();
    EXPECT_EQ(page.windowTitle(),
              row.type == 1 ? "Vaulder - Document Audit" : "Vaulder - Message Audit");
    page.SignatureList()->setCurrentItem(page.SignatureList()->topLevelItem(row.row));
    page.Button(CObjectAuditDlg::kVerifySignature)->click();
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.shown[0].first, row.text);
    page.done(2);
  }
  CObjectAuditDlg page(params_);
  page.show();
  page.AuditList()->setCurrentItem(page.AuditList()->topLevelItem(1));
  host_.known = false;
  page.Button(CObjectAuditDlg::kVerifyAudit)->click();
  EXPECT_EQ(host_.shown.back(),
            std::make_pair(std::string("This digital signature applies to the audit entry."),
                           std::string("sam")));
  // The page must turn kUnknownSigner into exactly one message box that names the signer, and stay
  // open.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.contains("sam"));
  EXPECT_TRUE(page.isVisible());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
