// The message search as the search form runs it: the progress dialog's results into filter
// 205, the status message and the list.
#include <QElapsedTimer>
#include <algorithm>

#include "app/core/engine_port.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_search.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"

namespace vaulder_app {

std::vector<std::string> CMsgInterface::GetAllUserNames() {
  std::vector<std::string> names;
  std::unique_ptr<vaulder_user_info> users;
  // Both the result and the pointer are checked, since the loop dereferences the list.
  if (!ReadUserInfo(users) || users == nullptr) return names;
  for (const auto& user : users->get_users()) names.push_back(user->get_username());
  return names;
}

void CMsgInterface::SearchClick(const MsgSearchCriteria& criteria, QWidget* parent) {
  const int32_t state = central_.GetConnectionState();
  if (!IsReady() || (state != 1 && state != 2)) return;
  // Emptied before the dialog runs, so earlier hits never mix with new ones; if the session ends
  // during the search, the filter stays empty.
  filters_.RemoveAllObjIDsFromFilter(kFilterSearchMessages);
  RefreshList();
  QElapsedTimer elapsed;
  elapsed.start();
  uint64_t skipped = 0;
  std::vector<uint64_t> ids;
  const bool completed = RunMsgSearchDialog(criteria, objects_, skipped, parent, ids);
  // The session ended while the search ran: nothing is filed and nothing reported.
  const int32_t after = central_.GetConnectionState();
  if (!started_ || (after != 1 && after != 2)) return;
  central_.DebugLog("CMsgInterface::SearchClick: " + std::to_string(elapsed.elapsed()) + " ms");
  // Runs for a stopped search too: the ids found up to then are filed and counted like those of a
  // complete one. Filing comes before the refresh, so that the list is rebuilt with the results in
  // place.
  for (const uint64_t id : ids) filters_.AddObjIDToFilter(kFilterSearchMessages, id);
  RefreshList();
  UpdateStatusText();
  filters_.UpdateObjectCounts();
  std::vector<std::string> lines;
  // A complete search passes no log lines, whatever the skipped count.
  if (!completed) {
    lines.push_back("Search: " + std::to_string(skipped) + " skipped due to search stop");
  }
  // One id after a full run gives "Search complete: 1 result"; none after a stop gives "Search
  // stopped: 0 results".
  central_.SetStatusMessage(std::string("Search ") + (completed ? "complete" : "stopped") + ": " +
                                std::to_string(ids.size()) + " result" +
                                (ids.size() == 1 ? "" : "s"),
                            lines);
}

void CMsgInterface::ClearSearchResults() {
  filters_.RemoveAllObjIDsFromFilter(kFilterSearchMessages);
  // The filter is emptied even without a session; the list, status and counts are touched only
  // within one.
  if (!started_) return;
  RefreshList();
  UpdateStatusText();
  filters_.UpdateObjectCounts();
}

}  // namespace vaulder_app
