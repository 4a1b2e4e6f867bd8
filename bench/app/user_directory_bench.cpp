// The user directory and the user manager over a large office: 10,000 users in 50 sections
// (every tenth without a key), a third of them connected with a status.
//   BM_UserDirectory_Refresh: the directory's refresh (the user list fetched as a copy, a row
//     per enabled user with its twelve cells and images, sorted by user name), shown. The peer
//     is a plain QTableView over a QStandardItemModel of the same twelve columns, filled from
//     the same copy and sorted by the first column (counter vs_qtableview = its time / ours).
//   BM_UserManager_Open: the user manager made over the office (its tree filled with sections
//     and users), shown and closed; no peer.
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter='UserDirectory|UserManager'
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>
#include <string>

#include "app/testing/users_fixtures.h"
#include "app/users/user_dir_interface.h"
#include "app/users/user_dir_list_view.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_tree.h"
#include "compare_with_openssl.h"
#include "gui_components/popups/popup_registry.h"

namespace {

using vaulder_app::testing::FakeUsersCentral;
using vaulder_app::testing::FakeUsersEngine;

constexpr int kUsers = 10000;
constexpr int kSections = 50;
constexpr int64_t kNow = 1765800000;

struct Office {
  std::unique_ptr<vaulder_user_info> users;
  FakeUsersEngine engine;
  FakeUsersCentral central{engine, "root"};
  vaulder_app::testing::ScopedMemoryProfile profile;
  Office() {
    users = vaulder_app::testing::MakeOffice(kUsers, kSections);
    users->add(vaulder_app::testing::MakeUser(
        {"root", "Root", "", "", vaulder_app::testing::KeyState::kUsable, 3, true, true}));
    int i = 0;
    for (const auto& user : users->get_users()) {
      const bool connected = i % 3 == 0;
      user->set_online(connected);
      user->set_status_text(connected ? (i % 2 == 0 ? "Online" : "Away") : "");
      user->set_activity_times(kNow - i, kNow - 3600 - i, kNow - 86400 - i);
      user->set_email(user->get_username() + "@example.org");
      ++i;
    }
    engine.directory = users.get();
  }
  std::unique_ptr<vaulder_user_info> Copy() const {
    auto copy = std::make_unique<vaulder_user_info>();
    for (const auto& user : users->get_users()) copy->add(user->clone());
    return copy;
  }
};

Office& TheOffice() {
  static Office office;
  return office;
}

void FillPeer(const Office& o) {
  const std::unique_ptr<vaulder_user_info> users = o.Copy();
  const int32_t expiry = o.central.options.KeyExpiryMonths;
  QStandardItemModel model(0, 12);
  model.setHorizontalHeaderLabels({"Username", "Full Name", "Trust Level", "Status",
                                   "Last Activity", "Last Login", "Last Logout", "Description",
                                   "Email Address", "Phone Number", "Workgroup",
                                   "Security Officer"});
  const QIcon person = vaulder_app::UserDirIcon(vaulder_app::kUserDirImageOnline);
  const QIcon trust = vaulder_app::UserDirIcon(vaulder_app::kUserDirImageFullyTrusted);
  const auto date = [](int64_t time) {
    auto* item = new QStandardItem(QDateTime::fromSecsSinceEpoch(time).toString());
    item->setData(static_cast<qlonglong>(time), Qt::UserRole);
    return item;
  };
  for (const auto& user : users->get_users()) {
    if (!user->is_enabled()) continue;
    const bool usable = vaulder_app::HasUsableKey(*user, expiry);
    QList<QStandardItem*> row;
    row.append(new QStandardItem(person, QString::fromStdString(user->get_username())));
    row.append(new QStandardItem(QString::fromStdString(user->get_full_name())));
    row.append(new QStandardItem(usable ? trust : QIcon(), QStringLiteral("Fully trusted")));
    row.append(new QStandardItem(QString::fromStdString(user->get_status_text())));
    row.append(date(user->get_last_activity()));
    row.append(date(user->get_last_login()));
    row.append(date(user->get_last_logout()));
    row.append(new QStandardItem(QString::fromStdString(user->get_description())));
    row.append(new QStandardItem(QString::fromStdString(user->get_email())));
    row.append(new QStandardItem(QString::fromStdString(user->get_phone())));
    row.append(new QStandardItem(QString::fromStdString(user->get_section())));
    row.append(new QStandardItem(user->is_security_officer() ? "Yes" : "No"));
    model.appendRow(row);
  }
  QTableView view;
  view.resize(900, 500);
  view.setModel(&model);
  view.setSortingEnabled(true);
  view.sortByColumn(0, Qt::AscendingOrder);
  view.show();
  QCoreApplication::processEvents();
  benchmark::DoNotOptimize(model.rowCount());
}

void BM_UserDirectory_Refresh(benchmark::State& state) {
  Office& o = TheOffice();
  vaulder_app::testing::RecordingUserDirHost host;
  host.directory = o.users.get();
  host.own_name = "root";
  vaulder_app::CUserDirInterface directory(o.central, host);
  vaulder_app::CUserDirListView view;
  view.resize(900, 500);
  directory.SetView(&view);
  view.Initialize(&directory);
  directory.Activate(true);
  view.show();
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        directory.RefreshList();
        QCoreApplication::processEvents();
        host.calls.clear();
        benchmark::DoNotOptimize(view.RowCount());
      },
      [&] { FillPeer(o); }, "vs_qtableview");
  state.counters["rows"] = view.RowCount();
}
BENCHMARK(BM_UserDirectory_Refresh)->Unit(benchmark::kMillisecond);

void BM_UserManager_Open(benchmark::State& state) {
  Office& o = TheOffice();
  // The manager is a registered popup, as in the program.
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  for (auto _ : state) {
    vaulder_app::CUserManagerDlg dialog(*o.users, "Orrinvale", "root", o.central, 0, false, "");
    dialog.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(dialog.Tree());
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}
BENCHMARK(BM_UserManager_Open)->Unit(benchmark::kMillisecond);

}  // namespace
