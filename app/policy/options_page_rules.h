// The Options sheet's pages without their widgets: the value record each page fills from its
// controls, its leave check (the first bad value, the control and the balloon) and its OK step
// into the user's options, which sets `Changed` only where a member really changes.
#ifndef APP_POLICY_OPTIONS_PAGE_RULES_H
#define APP_POLICY_OPTIONS_PAGE_RULES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/policy/office_options_page_rules.h"

class COptions;

namespace vaulder_app {

struct DocumentsPageValues {
  int32_t double_click = 2;
  int32_t work_with_other_files = 0;
  std::string recent_count;
  int32_t new_document_folder = 2;
  bool show_check_in_options = false;
  bool show_deletion_prompt = false;
  int32_t created_balloons = 1;
  int32_t modified_balloons = 1;
  bool secure_delete_imported = false;
};
PageCheck ValidateDocumentsPage(const DocumentsPageValues& values);
void HarvestDocumentsPage(const DocumentsPageValues& values, COptions& options);

struct MessagesPageValues {
  int32_t double_click = 0;
  bool mark_read = false;
  bool use_reply_prefix = false;
  std::string reply_prefix;
  bool use_forward_prefix = false;
  std::string forward_prefix;
  std::string line_length;
  bool show_deletion_prompt = false;
  int32_t balloons = 1;
  bool spell_check = false;
};
PageCheck ValidateMessagesPage(const MessagesPageValues& values);
void HarvestMessagesPage(const MessagesPageValues& values, COptions& options);

struct ChatPageValues {
  int32_t balloons = 1;
  bool spell_check = false;
};
void HarvestChatPage(const ChatPageValues& values, COptions& options);

struct SecurityPageValues {
  bool timeout = false;
  std::string minutes;
  int32_t max_minutes = 0;              // the policy's maximum; 0 or less: none
  std::array<bool, 8> show_warnings{};  // Edit, View, Import, Export, Work, Secure Delete,
                                        // Key Trust Level, Email
};
PageCheck ValidateSecurityPage(const SecurityPageValues& values);
void HarvestSecurityPage(const SecurityPageValues& values, COptions& options);
// The minutes the page shows: capped at the policy's maximum when there is one.
int32_t ShownInactivityMinutes(const COptions& options, int32_t max_minutes);

struct ExtensionsPageValues {
  bool trusted_only = false;
  std::vector<std::string> extensions;  // in list order
};
void HarvestExtensionsPage(const ExtensionsPageValues& values, COptions& options);
// What Add takes of the typed text: after its last dot, lower-cased.
std::string ExtensionToAdd(const std::string& typed);

// The three sounds: 0 documents, 1 messages, 2 chats. Selection 0 no sound, 1 the default
// sound, 2 a custom file.
struct SoundValues {
  int32_t selection = 1;
  std::string path;
};
struct LocalPageValues {
  bool smtp = false;
  std::string smtp_server;
  std::array<SoundValues, 3> sounds;
  std::string compare_command;
};
PageCheck ValidateLocalPage(const LocalPageValues& values);
void HarvestLocalPage(const LocalPageValues& values, COptions& options);
SoundValues SoundOf(bool use_sound, const std::string& path);

// The streaming settings in the page's units (KB, MB, per cent).
struct StreamingValues {
  int32_t upload_chunk_kb = 256;
  int32_t download_chunk_kb = 256;
  int32_t upload_memory_mb = 4;
  int32_t recon_chunk_kb = 256;
  int32_t recon_memory_mb = 256;
  int32_t delta_candidate_percent = 50;
  int32_t delta_key_size = 5;
  int32_t delta_window_kb = 128;
  int32_t delta_windows = 1;
};
StreamingValues StreamingValuesOf(const COptions& options);

struct OtherPageValues {
  bool auto_download = false;
  int32_t auto_download_kb = 256;
  std::vector<uint32_t> hidden_filters;  // the unchecked rows' ids, in row order
  bool show_filter_counts = false;
  int32_t online_balloons = 1;
  StreamingValues streaming;
};
void HarvestOtherPage(const OtherPageValues& values, COptions& options);

// The filters of the Other page, in row order.
struct FilterRow {
  uint32_t id;
  const char* name;
};
extern const FilterRow kOptionFilters[12];
// Whether the unchecked set differs from the stored hidden filters (count or membership).
bool HiddenFiltersDiffer(const std::vector<uint32_t>& unchecked,
                         const std::vector<uint32_t>& stored);

}  // namespace vaulder_app

#endif  // APP_POLICY_OPTIONS_PAGE_RULES_H
