// Gallery page of the document property pages, each read-only and editable, and their child
// dialogs (note, task on its three tabs, version details, share-list change details) over a
// fixture document.
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/core/object_info_parts.h"
#include "app/documents/properties/properties_audit.h"
#include "app/documents/properties/properties_basic_info.h"
#include "app/documents/properties/properties_notes.h"
#include "app/documents/properties/properties_sharing.h"
#include "app/documents/properties/properties_tasks.h"
#include "app/documents/properties/properties_versions.h"
#include "app/gallery/app_gallery.h"
#include "app/shell/documents/shell_property_pages.h"
#include "app/testing/recording_property_page_host.h"
#include "app/testing/users_fixtures.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list_change.h"
#include "gui_components/testing/in_memory_folder_tree.h"
#include "platform/clock.h"

namespace vaulder_app::gallery {
namespace {

// Draws the document property pages over one made-up document, a small office and an audit trail.
// Times are offsets from this fixed moment, which the fake clock also reports, so the pictures do
// not change with the day they are taken. Each page is filled through a parameter struct of plain
// pointers, so the data has to outlive the page. Child dialogs are caught by setting a page's
// runner and then calling its command, in that order.
constexpr int64_t kNow = 1765800000;

// Saves the widget itself and not a piece of the screen, so windows lying over it do not matter.
template <class Page>
void Shoot(Page& page, const char* file) {
  page.show();
  Settle();
  Save(&page, file);
}

// Shoots a child dialog from inside the page's command, then cancels it.
template <class Child>
std::function<int(QDialog&)> ShootChild(std::string file,
                                        std::function<void(Child&)> prepare = nullptr) {
  // The name and the callback are captured by value because the runner is called later, from the
  // page's command. A page that opens a different dialog than expected makes the reference cast
  // throw std::bad_cast. The callback runs after show and before Settle, so its changes are in the
  // picture.
  return [file, prepare](QDialog& dialog) {
    auto& child = dynamic_cast<Child&>(dialog);
    child.show();
    if (prepare) prepare(child);
    Settle();
    Save(&child, file.c_str());
    child.done(vaulder_gui::kPopupKilled);
    return vaulder_gui::kPopupKilled;
  };
}

// Makes a fresh document on each call, and the caller owns it.
std::unique_ptr<vaulder_object_info> Document() {
  using testing::MakeNote;
  std::vector<std::unique_ptr<CNote>> notes;
  // The third argument is the index of the note being answered, or -1 for a new thread: note 1
  // answers note 0, and note 2 answers note 1. Inserting a note in between would shift these
  // numbers and the ones used to select notes on the page.
  notes.push_back(MakeNote("Figures for the third quarter", "u", -1, 2));
  notes.push_back(MakeNote("Re: Figures for the third quarter", "amara", 0, 3));
  notes.push_back(MakeNote("Re: Figures for the third quarter", "u", 1));
  notes.push_back(MakeNote("Legal wording <b>not</b> final", "jonas", -1, 1));
  notes.back()->Text = "Section 4 still needs the new clause.\nPlease check before Friday.";
  std::vector<std::unique_ptr<CTask>> tasks;
  auto task = [&tasks](const char* description, const char* creator,
                       std::vector<std::string> recipients, int64_t due, bool done) {
    auto t = std::make_unique<CTask>();
    t->Description = description;
    t->Creator = creator;
    t->Recipients = std::move(recipients);
    t->DueTime = due;
    t->DueTimeOfDayGiven = 1;
    t->Complete = done;
    // A finished task is completed two hours before it was due; an open one keeps its completion
    // fields untouched.
    if (done) {
      t->CompletedTime = due - 7200;
      t->CompletedBy = "amara";
      t->CompletedTimeOfDayGiven = 1;
    }
    t->Details = "Compare with last year's report.";
    tasks.push_back(std::move(t));
  };
  // Covers the three cases a list can show: due in three days, overdue by one day, and finished.
  task("Check the revenue table", "u", {"amara"}, kNow + 3 * 86400, false);
  task("Approve the legal wording", "jonas", {"u"}, kNow - 86400, false);
  task("Collect the regional figures", "u", {"amara", "jonas"}, kNow - 5 * 86400, true);
  std::vector<testing::PageVersion> versions;
  const char* descriptions[] = {"First draft", "Revenue table added\nand charts redrawn",
                                "Legal review", "Final figures", "Typo fixes"};
  const uint64_t sizes[] = {1023, 48213, 52877, 61240, 61302};
  // Version numbers start at 1 and the arrays at 0, hence id - 1. Version 1 is five days old and
  // version 5 one day old; the first is no delta, as nothing precedes it, and the last is still
  // uploading at 42 percent.
  for (uint32_t id = 1; id <= 5; ++id) {
    testing::PageVersion v;
    v.id = id;
    v.creator = id % 2 == 0 ? "amara" : "u";
    v.create_time = kNow - (6 - id) * 86400;
    v.size = sizes[id - 1];
    v.file_size = static_cast<int64_t>(sizes[id - 1]) * 3;
    v.delta = id > 1;
    v.description = descriptions[id - 1];
    v.complete = id < 5;
    v.upload = id < 5 ? 1.0 : 0.42;
    versions.push_back(v);
  }
  auto info = testing::MakePageInfo(4711, "Quarterly report.doc", std::move(notes),
                                    std::move(tasks), versions);
  // The accessors return references, so these lines change the document. Versions 4 and 5 come
  // after the last synchronized one, and the size of 91302 is set by hand, not summed from the
  // versions.
  info->get_last_synchronized_version_id() = 3;
  info->get_unsynchronized_versions_size() = 61302 + 30000;
  info->get_share_list().set_permissions("u", 0xFFF);
  info->get_share_list().set_permissions("amara", 0x1F3);
  info->get_share_list().set_permissions("jonas", 0x1F3);
  return info;
}

// Answers that the signature was shown without opening a window, so nothing waits for a user.
class GalleryAuditHost final : public AuditPageHost {
 public:
  SignatureShown ShowSignature(QWidget*, const std::string&,
                               const vaulder_digital_signature&) override {
    return SignatureShown::kShown;
  }
};

void DocPropertiesShots() {
  testing::RecordingPageHost host;
  host.full_names = {{"u", "Uma User"}, {"amara", "Amara Osei"}, {"jonas", "Jonas Berg"}};
  platform::FakeClock clock(kNow);
  for (const bool read_only : {false, true}) {
    const std::string suffix = read_only ? "_read_only.png" : ".png";
    // Built anew for each pass, so that nothing done on the editable pages shows up in the
    // read-only pictures.
    auto info = Document();
    DocDialogParams params;
    params.host = &host;
    params.info = info.get();
    params.access = read_only ? kAccessReader : kAccessManager;
    params.clock = &clock;
    params.folders = [](vaulder_gui::TreeCtrlModel& model) {
      auto tree = std::make_unique<vaulder_gui::InMemoryFolderTree>(model);
      tree->AddFolder({"Users", "u's documents"});
      tree->AddFolder({"Finance", "Reports"});
      tree->AddFolder({"Legal"});
      // The lambda's return type must be the base pointer, so the derived one is converted
      // explicitly.
      return std::unique_ptr<vaulder_gui::CFolderTree>(std::move(tree));
    };
    {
      CDocBasicInfoDlg page(params);
      Shoot(page, ("doc_properties_basic" + suffix).c_str());
      page.done(2);
    }
    {
      CDocNotesDlg page(params);
      page.show();
      // Selects the legal wording note, the one given a two-line text and markup in its title.
      page.Tree()->setCurrentItem(page.ItemOf(3));
      Shoot(page, ("doc_properties_notes" + suffix).c_str());
      page.Tree()->setCurrentItem(page.ItemOf(1));
      page.child_runner = ShootChild<CNewNoteDlg>(("doc_properties_note" + suffix).c_str());
      page.OnEdit();
      page.done(2);
    }
    {
      CDocTasksDlg page(params);
      Shoot(page, ("doc_properties_tasks" + suffix).c_str());
      page.List()->setCurrentItem(page.List()->topLevelItem(1));
      const char* tabs[] = {"details", "recipients", "time"};
      for (int tab = 0; tab < 3; ++tab) {
        // Each tab needs a new runner, since the runner carries both the tab to open and the file
        // name; every OnEdit call then opens the task dialog again.
        page.child_runner = ShootChild<CNewTaskDlg>(
            ("doc_properties_task_" + std::string(tabs[tab]) + suffix).c_str(),
            [tab](CNewTaskDlg& dialog) { dialog.Tabs()->setCurrentIndex(tab); });
        page.OnEdit();
      }
      page.done(2);
    }
    {
      VersionsDialogParams versions;
      versions.host = &host;
      versions.info = info.get();
      versions.read_only = read_only;
      CDocVersionsDlg page(versions);
      page.show();
      page.List()->setCurrentItem(page.List()->topLevelItem(1));
      Shoot(page, ("doc_properties_versions" + suffix).c_str());
      page.child_runner =
          ShootChild<CVersionPropertiesDlg>(("doc_properties_version_details" + suffix).c_str());
      page.OnProperties();
      page.done(2);
    }
  }
  // The sharing page over a small office, editable and read-only.
  {
    using testing::KeyState;
    auto office =
        testing::MakeUserList({{"u", "Uma User", "Finance", "", KeyState::kUsable, 3},
                               {"amara", "Amara Osei", "Finance", "", KeyState::kUsable, 3},
                               {"jonas", "Jonas Berg", "Legal", "", KeyState::kUsable, 2},
                               {"lena", "Lena Park", "Legal", "", KeyState::kUsable, 1},
                               {"omar", "Omar Haddad", "Sales"}});
    // Engine, central and services each use the one before, so this order also makes them go away
    // in the right order.
    testing::FakeUsersEngine engine;
    engine.own_name = "u";
    testing::FakeUsersCentral central(engine, "u");
    ShellSharingServices services(central, "Orrinvale", nullptr);
    vaulder_share_groups groups;
    groups.set_set(true);
    auto team = std::make_unique<vaulder_share_group>();
    team->set_name("Quarterly reporting");
    team->set_covered(true);
    team->get_share_list().set_permissions("amara", 0x1F3);
    groups.get_groups().push_back(std::move(team));
    groups.get_collection_signature() = testing::MakeSignature({"u", 0, 0, kNow});
    for (const bool read_only : {false, true}) {
      // Lena and Omar are left out, so the office has users both on and off the share list.
      vaulder_object_share_list list;
      list.set_permissions("u", 0xFFF);
      list.set_permissions("amara", 0x1F3);
      list.set_permissions("jonas", 1);
      SharingDialogParams params;
      params.services = &services;
      params.users = office.get();
      params.groups = &groups;
      params.share_list = &list;
      params.read_only = read_only;
      params.folder = {"Finance", "Reports"};
      CDocSecurityDlg page(params);
      Shoot(page,
            read_only ? "doc_properties_sharing_read_only.png" : "doc_properties_sharing.png");
      page.done(2);
    }
  }
  // The audit page reads only.
  auto info = std::make_unique<vaulder_object_info>();
  info->begin(kPartsAudit, 1, 4711, 5);
  info->get_header_metadata_unique_id_signature() = testing::MakeSignature({"u", 0, 1, kNow});
  info->get_share_list_signature() = testing::MakeSignature({"amara", 0, 1, kNow - 3600});
  const char* actions[] = {"Create",         "Lock",   "Create Version",
                           "Upload Version", "Unlock", "Modify Share List"};
  for (int i = 0; i < 6; ++i) {
    auto* audit = new vaulder_object_audit_info();
    // The first five entries get actions 1 to 5, and the last jumps to 7.
    audit->action = i == 5 ? 7 : i + 1;
    audit->action_text = actions[i];
    audit->user_name = i % 2 == 0 ? "u" : "amara";
    audit->time = kNow - (6 - i) * 3600;
    audit->version_text = i >= 2 && i <= 3 ? "2" : "";
    // Taken from the entry's own user and time, so these must be set before the signature is made.
    audit->signature = testing::MakeSignature({audit->user_name, 0, 1, audit->time});
    if (i == 5) {
      audit->share_list_change.add(0x1F3, "jonas");
      // This name has no entry in the user list built below, so the details include someone
      // without a known full name.
      audit->share_list_change.add(1, "left.office");
      audit->share_list_change.remove(1, "amara");
    }
    info->get_audits().Add(audit);
  }
  for (uint32_t id = 1; id <= 2; ++id) {
    auto* version = new vaulder_object_version_info();
    version->version_id = id;
    version->complete = id == 1;
    version->metadata_signature = testing::MakeSignature({"u", 0, 1, kNow - 7200});
    // The incomplete second version gets a metadata signature only.
    if (id == 1) version->datastream_signature = testing::MakeSignature({"u", 0, 1, kNow - 7200});
    info->get_versions().Add(version);
  }
  auto users =
      testing::MakeUserList({{"u", "Uma User"}, {"amara", "Amara Osei"}, {"jonas", "Jonas Berg"}});
  GalleryAuditHost audit_host;
  AuditDialogParams params;
  params.info = info.get();
  params.host = &audit_host;
  params.users = users.get();
  CObjectAuditDlg page(params);
  page.show();
  // Row 5 is the entry with share-list changes; the runner below expects the details dialog that
  // belongs to that kind of entry.
  page.AuditList()->setCurrentItem(page.AuditList()->topLevelItem(5));
  Shoot(page, "doc_properties_audit.png");
  page.child_runner =
      ShootChild<CModifyShareListAuditDetailsDlg>("doc_properties_audit_share_list_details.png");
  page.OnDetails();
  page.done(2);
}

}  // namespace

// A const at namespace scope is private to its source file even outside the unnamed namespace, so
// the name cannot clash with another page's.
const PageRegistration kDocPropertiesPage("doc_properties", &DocPropertiesShots);

}  // namespace vaulder_app::gallery
