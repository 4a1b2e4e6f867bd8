// The sharing page over an office of 1,000 users in 10 sections with 20 share groups and a
// 100-member share list (asked: opening under 300 ms, a flat/tree switch under 100 ms).
//   BM_SharingPage_Open: the page made, shown with its tree filled and the list applied, and
//     closed.
//   BM_SharingPage_FlatSwitch: "Show flat list" switched on and off again on an open page.
// The peer is a plain QTreeView over a QStandardItemModel of the same users under their
// sections, each with a check state from the same list (counter vs_qtreeview = its time /
// ours); for the switch, the peer's model rebuilt flat and back.
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter=SharingPage
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/properties/properties_sharing.h"
#include "app/shell/documents/shell_property_pages.h"
#include "app/testing/users_fixtures.h"
#include "compare_with_openssl.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"

namespace {

using vaulder_app::testing::FakeUsersCentral;
using vaulder_app::testing::FakeUsersEngine;

constexpr int kUsers = 1000;
constexpr int kSections = 10;
constexpr int kGroups = 20;
constexpr int kShared = 100;

struct Office {
  std::unique_ptr<vaulder_user_info> users = vaulder_app::testing::MakeOffice(kUsers, kSections);
  vaulder_share_groups groups;
  vaulder_object_share_list list;
  FakeUsersEngine engine;
  FakeUsersCentral central{engine, "user00001"};
  vaulder_app::ShellSharingServices services{central, "Orrinvale", nullptr};
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_app::testing::ScopedMemoryProfile profile;
  Office() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry);
    vaulder_gui::SetMessageBoxes(&boxes);
    groups.set_set(true);
    for (int g = 0; g < kGroups; ++g) {
      auto group = std::make_unique<vaulder_share_group>();
      group->set_name("Group " + std::to_string(g + 1));
      group->set_covered(true);
      for (int u = 0; u < 25; ++u) {
        const auto& user = users->get_users()[static_cast<size_t>((g * 37 + u * 11) % kUsers)];
        group->get_share_list().set_permissions(user->get_username(), 0x1F3);
      }
      groups.get_groups().push_back(std::move(group));
    }
    groups.get_collection_signature() =
        vaulder_app::testing::MakeSignature({"user00001", 0, 0, 1700000000});
    // Members with keys only (every tenth user has none), so that opening asks nothing.
    for (int i = 0, added = 0; added < kShared; ++i) {
      if (i % 10 == 0) continue;
      list.set_permissions(users->get_users()[static_cast<size_t>(i * 3)]->get_username(),
                           i % 4 == 0 ? 0xFFF : 1);
      ++added;
    }
  }
};

Office& TheOffice() {
  static Office office;
  return office;
}

vaulder_app::SharingDialogParams Params(Office& o) {
  vaulder_app::SharingDialogParams params;
  params.services = &o.services;
  params.users = o.users.get();
  params.groups = &o.groups;
  params.share_list = &o.list;
  params.folder = {"Projects"};
  return params;
}

// The peer: the same users under their sections (or flat), checked from the list.
void FillPeer(Office& o, QStandardItemModel& model, bool flat) {
  model.clear();
  model.setHorizontalHeaderLabels({"Name", "Full Name", "Permissions"});
  auto* root = new QStandardItem("Orrinvale users");
  model.appendRow(root);
  std::map<std::string, QStandardItem*> sections;
  for (const auto& user : o.users->get_users()) {
    QStandardItem* parent = root;
    if (!flat) {
      QStandardItem*& section = sections[user->get_section()];
      if (section == nullptr) {
        section = new QStandardItem(QString::fromStdString(user->get_section()));
        section->setCheckable(true);
        root->appendRow(section);
      }
      parent = section;
    }
    uint32_t permission = 0;
    const bool shared = o.list.get_permissions(user->get_username(), &permission);
    auto* item = new QStandardItem(QString::fromStdString(user->get_username()));
    item->setCheckable(true);
    item->setCheckState(shared ? Qt::Checked : Qt::Unchecked);
    parent->appendRow({item, new QStandardItem(QString::fromStdString(user->get_full_name())),
                       new QStandardItem(shared ? "Reader" : "")});
  }
}

void BM_SharingPage_Open(benchmark::State& state) {
  Office& o = TheOffice();
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        vaulder_app::SharingDialogParams params = Params(o);
        vaulder_app::CDocSecurityDlg page(params);
        page.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page.IsModified());
        page.done(2);
      },
      [&] {
        QStandardItemModel model;
        FillPeer(o, model, false);
        QTreeView view;
        view.resize(600, 400);
        view.setModel(&model);
        view.expandAll();
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
      },
      "vs_qtreeview");
}
BENCHMARK(BM_SharingPage_Open)->Unit(benchmark::kMillisecond);

void BM_SharingPage_FlatSwitch(benchmark::State& state) {
  Office& o = TheOffice();
  vaulder_app::SharingDialogParams params = Params(o);
  vaulder_app::CDocSecurityDlg page(params);
  page.show();
  QCoreApplication::processEvents();
  QStandardItemModel model;
  QTreeView view;
  view.resize(600, 400);
  view.setModel(&model);
  view.show();
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        for (bool flat : {true, false}) {
          page.ShowFlat()->setChecked(flat);
          page.OnFlat();
          QCoreApplication::processEvents();
        }
      },
      [&] {
        for (bool flat : {true, false}) {
          FillPeer(o, model, flat);
          view.expandAll();
          QCoreApplication::processEvents();
        }
      },
      "vs_qtreeview");
  page.done(2);
}
// Each iteration switches twice (to flat and back).
BENCHMARK(BM_SharingPage_FlatSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
