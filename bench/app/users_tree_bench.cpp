// The users tree over a large office: 10,000 users in 50 sections (every tenth without a key).
//   BM_UsersTree_Fill: the control filled and a 5,000-entry share list applied, shown.
//   BM_UsersTree_TickRoot: Reader ticked on the office root (every user below), the share
//     list read back.
// The peer is a plain QTreeView over a QStandardItemModel of the same rows and columns, filled
// the same way (sections sorted, users sorted below them, a check state and a Permissions text
// per user from the same list), or ticked and read back item by item (counter vs_qtreeview =
// its time / ours).
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter=UsersTree
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/users_fixtures.h"
#include "app/users/users_tree_ctrl.h"
#include "compare_with_openssl.h"
#include "engine/records/share_list.h"

namespace {

using vaulder_app::CUsersTreeCtrl;
using vaulder_app::testing::FakeUsersCentral;
using vaulder_app::testing::FakeUsersEngine;

constexpr int kUsers = 10000;
constexpr int kSections = 50;
constexpr int kShared = 5000;

struct Office {
  std::unique_ptr<vaulder_user_info> users = vaulder_app::testing::MakeOffice(kUsers, kSections);
  vaulder_object_share_list list;
  FakeUsersEngine engine;
  FakeUsersCentral central{engine};
  Office() {
    for (int i = 0; i < kShared; ++i) {
      const auto& user = users->get_users()[static_cast<size_t>(i * 2)];
      list.set_permissions(user->get_username(), i % 3 == 0 ? vaulder_app::kPermissionAuthor
                                                            : vaulder_app::kPermissionReader);
    }
  }
};

Office& TheOffice() {
  static Office office;
  return office;
}

void FillOurs(Office& o) {
  CUsersTreeCtrl tree(o.users.get(), "Orrinvale", &o.central);
  tree.resize(600, 400);
  tree.InitColumns(false, false);
  tree.FillTree("");
  tree.ReportDisabledUsers(o.list, false);
  tree.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(tree.tree().root());
}

// The same rows in a standard model: a section item per section (sorted by name), the users
// under it in their order, each with a check state and a Permissions text from the list.
void FillPeer(Office& o) {
  QStandardItemModel model;
  model.setHorizontalHeaderLabels({"Name", "Full Name", "Permissions"});
  auto* root = new QStandardItem("Orrinvale users");
  model.appendRow(root);
  std::map<std::string, std::vector<const vaulder_user*>> sections;
  for (const auto& user : o.users->get_users()) sections[user->get_section()].push_back(user.get());
  for (auto& [name, members] : sections) {
    auto* section = new QStandardItem(QString::fromStdString(name));
    section->setCheckable(true);
    for (const vaulder_user* user : members) {
      uint32_t permission = 0;
      const bool shared = o.list.get_permissions(user->get_username(), &permission);
      auto* item = new QStandardItem(QString::fromStdString(user->get_username()));
      item->setCheckable(true);
      item->setCheckState(shared ? Qt::Checked : Qt::Unchecked);
      section->appendRow({item, new QStandardItem(QString::fromStdString(user->get_full_name())),
                          new QStandardItem(QString::fromStdString(
                              shared ? vaulder_app::PermissionText(permission) : ""))});
    }
    root->appendRow(section);
  }
  QTreeView view;
  view.resize(600, 400);
  view.setModel(&model);
  view.expand(model.index(0, 0));
  view.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(model.rowCount());
}

void BM_UsersTree_Fill(benchmark::State& state) {
  Office& o = TheOffice();
  vaulder_bench::compare_with_peer(
      state, 0, [&] { FillOurs(o); }, [&] { FillPeer(o); }, "vs_qtreeview");
}
BENCHMARK(BM_UsersTree_Fill)->Unit(benchmark::kMillisecond);

void BM_UsersTree_TickRoot(benchmark::State& state) {
  Office& o = TheOffice();
  CUsersTreeCtrl tree(o.users.get(), "Orrinvale", &o.central);
  tree.resize(600, 400);
  tree.InitColumns(false, false);
  tree.FillTree("");
  tree.show();
  QCoreApplication::processEvents();
  vaulder_app::UsersTree& logic = tree.tree();

  // The peer's tree of the same rows, ticked item by item and read back.
  QStandardItemModel model;
  auto* root = new QStandardItem("Orrinvale users");
  model.appendRow(root);
  std::map<std::string, QStandardItem*> sections;
  for (const auto& user : o.users->get_users()) {
    QStandardItem*& section = sections[user->get_section()];
    if (section == nullptr) {
      section = new QStandardItem(QString::fromStdString(user->get_section()));
      root->appendRow(section);
    }
    auto* item = new QStandardItem(QString::fromStdString(user->get_username()));
    item->setCheckable(true);
    section->appendRow({item, new QStandardItem(QString::fromStdString(user->get_full_name())),
                        new QStandardItem()});
  }
  QTreeView view;
  view.setModel(&model);
  view.resize(600, 400);
  view.expand(model.index(0, 0));
  view.show();
  QCoreApplication::processEvents();

  bool tick = true;
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        logic.SetNodeState(logic.root(),
                           tick ? vaulder_app::kCheckShared : vaulder_app::kCheckNotShared,
                           tick ? vaulder_app::kPermissionReader : 0);
        tick = !tick;
        vaulder_object_share_list list;
        tree.GetShareList(list);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.get_share_count());
      },
      [&] {
        vaulder_object_share_list list;
        for (int s = 0; s < root->rowCount(); ++s) {
          QStandardItem* section = root->child(s);
          for (int u = 0; u < section->rowCount(); ++u) {
            QStandardItem* item = section->child(u);
            item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
            section->child(u, 2)->setText(tick ? "Reader" : "");
            if (item->checkState() == Qt::Checked) {
              list.set_permissions(item->text().toStdString(), vaulder_app::kPermissionReader);
            }
          }
        }
        tick = !tick;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.get_share_count());
      },
      "vs_qtreeview");
}
BENCHMARK(BM_UsersTree_TickRoot)->Unit(benchmark::kMillisecond);

}  // namespace
