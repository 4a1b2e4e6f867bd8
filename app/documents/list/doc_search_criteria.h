// What the document search form hands to the search: which tests a document must pass. A
// plain record, filled by the form and read by the search worker.
#ifndef APP_DOCUMENTS_LIST_DOC_SEARCH_CRITERIA_H
#define APP_DOCUMENTS_LIST_DOC_SEARCH_CRITERIA_H

#include <cstdint>
#include <string>

namespace vaulder_app {

// The user patterns besides a user name.
inline constexpr char kSearchAnyUser[] = "*";
inline constexpr char kSearchAnyOtherUser[] = "?";
inline constexpr char kSearchOnlyMe[] = "/";
inline constexpr char kSearchNoUser[] = "|";

struct DocSearchCriteria {
  bool date_on = false;
  bool date_modified = false;  // true: the last modification time; false: the creation time
  bool from_given = false;
  int64_t from = 0;  // the day at 00:00 local time
  bool to_given = false;
  int64_t to = 0;
  bool status_on = false;
  std::string status;
  bool user_on = false;
  bool shared_with = false;
  bool is_reader = false;
  bool is_author = false;
  bool is_manager = false;
  bool creator = false;
  bool last_modifier = false;
  bool locked_by = false;
  std::string user;  // a user name or one of the patterns above
  bool size_on = false;
  bool minimum_given = false;
  int64_t minimum = 0;  // KB
  bool maximum_given = false;
  int64_t maximum = 0;  // KB
  bool text_on = false;
  bool in_name = false;
  bool in_folder = false;
  bool in_description = false;
  bool in_flags = false;
  bool in_notes = false;
  bool in_tasks = false;
  bool in_version_descriptions = false;
  bool in_content = false;
  std::string text;
  bool include_deleted = false;
  bool case_sensitive = false;

  bool operator==(const DocSearchCriteria&) const = default;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_SEARCH_CRITERIA_H
