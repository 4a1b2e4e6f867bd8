/*
 * Carries values between the option pages and the user's COptions without touching a widget. A
 * Validate function returns nothing for good values, else the control to point at with a title and
 * a text; the matching Harvest function runs the same check again, stops fatally if it fails, and
 * then copies the values member by member. The chat, extensions and other pages have no check.
 * SoundOf and StreamingValuesOf go the other way, from stored members to page values.
 */
#include "app/policy/options_page_rules.h"

#include <algorithm>
#include <cmath>

#include "app/policy/policy_controls.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"

namespace vaulder_app {

// The row order here is the order the page shows. The hidden-filter list stores the ids, not the
// positions, so rows can move without changing a user's setting, but an id must stay unique.
const FilterRow kOptionFilters[12] = {
    {204, "Flagged Messages"}, {205, "Search Messages"},    {203, "Deleted Messages"},
    {107, "Unread Documents"}, {105, "Locked By Me"},       {106, "Flagged Documents"},
    {104, "Incomplete Tasks"}, {110, "Transfer Documents"}, {109, "Download Documents"},
    {103, "Search Documents"}, {102, "All Documents"},      {108, "Deleted Documents"},
};

namespace {

// The fallback covers text that does not parse. The checks that use it pass 0, which is below
// their lower limits, so such text is refused there; the harvests pass a usable default.
int64_t NumberOr(const std::string& text, int64_t fallback) {
  return ParseDecimal(text).value_or(fallback);
}

// Characters, not bytes, of UTF-8 text.
size_t Characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. The three bytes 41 C3 A9 (A
    // and e acute) count as 2 characters.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A prefix that is switched off is not bad, whatever it holds. Ten two-byte letters pass although
// they take 20 bytes; an eleventh character fails.
bool BadPrefix(bool used, const std::string& prefix) {
  return used && (prefix.empty() || Characters(prefix) > 10);
}

std::string Trim(const std::string& text, const char* blanks = " ") {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Stores a sound choice as a flag and a path, the form SoundOf reads back: an empty path with the
// flag on means the default sound. The setter is a parameter so that the three sounds can share
// these rules.
void HarvestSound(const SoundValues& sound, bool& use_sound,
                  void (COptions::*set_path)(const std::string&), COptions& options) {
  switch (sound.selection) {
    // The path setter is not called here, so the stored custom path outlives a switch to no sound.
    case 0:
      TrackedSet(use_sound, false, options.Changed);
      break;
    case 1:
      TrackedSet(use_sound, true, options.Changed);
      (options.*set_path)("");
      break;
    default:
      TrackedSet(use_sound, true, options.Changed);
      (options.*set_path)(Trim(sound.path, " \t"));
      break;
  }
}

}  // namespace

PageCheck ValidateDocumentsPage(const DocumentsPageValues& values) {
  // Text that does not parse leaves the optional empty and is refused like a number out of range:
  // 1 and 1000 pass, 0 and 1001 do not.
  const std::optional<int64_t> count = ParseDecimal(values.recent_count);
  if (count && *count >= 1 && *count <= 1000) return std::nullopt;
  return PageProblem{kOptionsRecentCount, "Invalid Recent Document Count",
                     "You must enter a valid count value for recent documents.\nPlease enter a "
                     "value of at between 1 and 1000."};
}

void HarvestDocumentsPage(const DocumentsPageValues& values, COptions& options) {
  // A PageCheck that holds a value is a problem. The page must have passed its check before this
  // call; a failure here stops the program before a member is touched.
  if (ValidateDocumentsPage(values)) VAULDER_FATAL("COptionsPageDocuments::OnOK");
  bool& changed = options.Changed;
  TrackedSet(options.DocumentDoubleClickAction, values.double_click, changed);
  TrackedSet(options.WorkWithOtherFiles, values.work_with_other_files, changed);
  TrackedSet(options.RecentDocumentCount, static_cast<int32_t>(NumberOr(values.recent_count, 10)),
             changed);
  TrackedSet(options.NewDocumentFolder, values.new_document_folder, changed);
  TrackedSet(options.ShowCheckInOptions, values.show_check_in_options, changed);
  TrackedSet(options.ShowDocumentDeletionPrompt, values.show_deletion_prompt, changed);
  TrackedSet(options.CreatedDocumentBalloons, values.created_balloons, changed);
  TrackedSet(options.ModifiedDocumentBalloons, values.modified_balloons, changed);
  TrackedSet(options.SecureDeleteImportedFiles, values.secure_delete_imported, changed);
}

PageCheck ValidateMessagesPage(const MessagesPageValues& values) {
  if (BadPrefix(values.use_reply_prefix, values.reply_prefix)) {
    return PageProblem{kOptionsReplyPrefix, "Invalid Reply Prefix",
                       "If you wish to use a reply prefix, you must specify a prefix which is 10 "
                       "characters or less."};
  }
  if (BadPrefix(values.use_forward_prefix, values.forward_prefix)) {
    return PageProblem{kOptionsForwardPrefix, "Invalid Forward Prefix",
                       "If you wish to use a forward prefix, you must specify a prefix which is 10 "
                       "characters or less."};
  }
  // The line length counts only when a prefix is in use. Text that does not parse becomes 0 and
  // fails: 14 is refused, 15 passes.
  if ((values.use_reply_prefix || values.use_forward_prefix) &&
      NumberOr(values.line_length, 0) < 15) {
    return PageProblem{kOptionsLineLength, "Invalid Line Length",
                       "If you wish to use a reply or forward prefix, you must specify a line "
                       "length of 15 characters or more."};
  }
  return std::nullopt;
}

void HarvestMessagesPage(const MessagesPageValues& values, COptions& options) {
  if (ValidateMessagesPage(values)) VAULDER_FATAL("COptionsPageMessages::OnOK");
  bool& changed = options.Changed;
  TrackedSet(options.MessageDoubleClickAction, values.double_click, changed);
  TrackedSet(options.MarkReadInPreview, values.mark_read, changed);
  TrackedSet(options.UseReplyPrefix, values.use_reply_prefix, changed);
  // Prefix texts and the line length are stored only with their switches on. Switched off, they
  // were not checked above, and the earlier stored values stay for the next time.
  if (values.use_reply_prefix) options.SetReplyPrefix(values.reply_prefix);
  TrackedSet(options.UseForwardPrefix, values.use_forward_prefix, changed);
  if (values.use_forward_prefix) options.SetForwardPrefix(values.forward_prefix);
  if (values.use_reply_prefix || values.use_forward_prefix) {
    TrackedSet(options.LineLength, static_cast<int32_t>(NumberOr(values.line_length, 70)), changed);
  }
  TrackedSet(options.ShowMessageDeletionPrompt, values.show_deletion_prompt, changed);
  TrackedSet(options.NewMessageBalloons, values.balloons, changed);
  TrackedSet(options.MessageSpellCheck, values.spell_check, changed);
}

void HarvestChatPage(const ChatPageValues& values, COptions& options) {
  TrackedSet(options.NewChatBalloons, values.balloons, options.Changed);
  TrackedSet(options.ChatSpellCheck, values.spell_check, options.Changed);
}

int32_t ShownInactivityMinutes(const COptions& options, int32_t max_minutes) {
  return max_minutes > 0 ? std::min(options.InactivityMinutes, max_minutes)
                         : options.InactivityMinutes;
}

PageCheck ValidateSecurityPage(const SecurityPageValues& values) {
  const int64_t minutes = NumberOr(values.minutes, 0);
  // The minutes are checked even when the timeout is switched off, since the harvest stores them
  // either way. With a maximum of 30, 31 is refused; with 0 there is no upper limit.
  if (minutes >= 1 && (values.max_minutes <= 0 || minutes <= values.max_minutes)) {
    return std::nullopt;
  }
  const std::string text =
      values.max_minutes > 0
          ? "You must enter a valid count value for inactivity timeout minutes.\nPlease enter a "
            "value between 1 and " +
                std::to_string(values.max_minutes) + "."
          : "You must enter a valid count value for inactivity timeout minutes.\nPlease enter a "
            "value greater than 1.";
  return PageProblem{kOptionsInactivityMinutes, "Invalid Inactivity Minutes", text};
}

void HarvestSecurityPage(const SecurityPageValues& values, COptions& options) {
  if (ValidateSecurityPage(values)) VAULDER_FATAL("COptionsPageSecurity::OnOK");
  bool& changed = options.Changed;
  TrackedSet(options.InactivityTimeoutEnabled, values.timeout, changed);
  TrackedSet(options.InactivityMinutes, static_cast<int32_t>(NumberOr(values.minutes, 15)),
             changed);
  // The order must match show_warnings in SecurityPageValues, as the loop pairs the two by index
  // alone. Swapping two entries would store one warning's choice under another.
  bool* flags[8] = {&options.ShowEditWarning,     &options.ShowViewWarning,
                    &options.ShowImportWarning,   &options.ShowExportWarning,
                    &options.ShowWorkWarning,     &options.ShowSecureDeleteWarning,
                    &options.ShowKeyTrustWarning, &options.ShowEmailWarning};
  for (size_t i = 0; i < 8; ++i) TrackedSet(*flags[i], values.show_warnings[i], changed);
}

void HarvestExtensionsPage(const ExtensionsPageValues& values, COptions& options) {
  TrackedSet(options.OpenTrustedExtensionsOnly, values.trusted_only, options.Changed);
  options.SetTrustedExtensions(values.extensions);
}

// "Report.Final.DOCX" gives "docx" and "PDF" gives "pdf". Text that ends in a dot gives an empty
// string, which the caller must drop. Only A to Z are lowered; other letters stay as typed.
std::string ExtensionToAdd(const std::string& typed) {
  const size_t dot = typed.rfind('.');
  std::string extension = dot == std::string::npos ? typed : typed.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

PageCheck ValidateLocalPage(const LocalPageValues& values) {
  if (values.smtp && Trim(values.smtp_server).empty()) {
    return PageProblem{kOptionsSmtpServer, "Invalid SMTP Server",
                       "You must enter a SMTP server name"};
  }
  constexpr int kPathEdits[3] = {kOptionsDocumentSoundPath, kOptionsMessageSoundPath,
                                 kOptionsChatSoundPath};
  for (size_t i = 0; i < values.sounds.size(); ++i) {
    if (values.sounds[i].selection == 2 && Trim(values.sounds[i].path).empty()) {
      return PageProblem{kPathEdits[i], "Invalid Filename",
                         "If you choose to use a custom sound, you must specify a file for that "
                         "sound"};
    }
  }
  return std::nullopt;
}

void HarvestLocalPage(const LocalPageValues& values, COptions& options) {
  if (ValidateLocalPage(values)) VAULDER_FATAL("COptionsPageLocal::OnOK");
  bool& changed = options.Changed;
  TrackedSet(options.EmailTransport, values.smtp ? 1 : 0, changed);
  TrackedSet(options.SmtpServer, values.smtp_server, changed);
  HarvestSound(values.sounds[0], options.DocumentUseSound, &COptions::SetDocumentSoundPath,
               options);
  HarvestSound(values.sounds[1], options.MessageUseSound, &COptions::SetMessageSoundPath, options);
  HarvestSound(values.sounds[2], options.ChatUseSound, &COptions::SetChatSoundPath, options);
  TrackedSet(options.CompareCommand, values.compare_command, changed);
}

// Reverse of HarvestSound: (true, "") gives selection 1, (true, "a.wav") gives 2, and (false,
// "a.wav") gives 0 with the path kept in the result.
SoundValues SoundOf(bool use_sound, const std::string& path) {
  if (!use_sound) return {0, path};
  return path.empty() ? SoundValues{1, ""} : SoundValues{2, path};
}

StreamingValues StreamingValuesOf(const COptions& options) {
  StreamingValues values;
  values.upload_chunk_kb = options.UploadChunkKB;
  values.download_chunk_kb = options.DownloadChunkKB;
  values.upload_memory_mb = options.UploadMemoryMB;
  values.recon_chunk_kb = options.ReconChunkKB;
  values.recon_memory_mb = options.ReconMemoryMB;
  // Rounded, not cut: a fraction such as 0.29 can come out of the multiplication just below 29,
  // and a plain cast would show 28.
  values.delta_candidate_percent = static_cast<int32_t>(std::lround(options.DeltaCandidate * 100));
  values.delta_key_size = options.DeltaKeySize;
  values.delta_window_kb = options.DeltaWindowKB;
  values.delta_windows = options.DeltaWindows;
  return values;
}

void HarvestOtherPage(const OtherPageValues& values, COptions& options) {
  bool& changed = options.Changed;
  TrackedSet(options.AutoDownloadEnabled, values.auto_download, changed);
  // The page works in KB, the record in bytes: 256 is stored as 262144.
  TrackedSet(options.AutoDownloadLimit, values.auto_download_kb * 1024, changed);
  options.SetHiddenFilters(values.hidden_filters);
  TrackedSet(options.ShowFilterCounts, values.show_filter_counts, changed);
  TrackedSet(options.OnlineUserBalloons, values.online_balloons, changed);
  const StreamingValues& s = values.streaming;
  TrackedSet(options.UploadChunkKB, s.upload_chunk_kb, changed);
  TrackedSet(options.DownloadChunkKB, s.download_chunk_kb, changed);
  TrackedSet(options.UploadMemoryMB, s.upload_memory_mb, changed);
  TrackedSet(options.ReconChunkKB, s.recon_chunk_kb, changed);
  TrackedSet(options.ReconMemoryMB, s.recon_memory_mb, changed);
  // The member holds a fraction the page shows in whole per cent: only another per cent value
  // is a change.
  if (StreamingValuesOf(options).delta_candidate_percent != s.delta_candidate_percent) {
    // A stored 0.333 shows as 33 and stays 0.333 while the page still says 33; choosing 34 stores
    // 0.34.
    options.DeltaCandidate = s.delta_candidate_percent * 0.01;
    changed = true;
  }
  TrackedSet(options.DeltaKeySize, s.delta_key_size, changed);
  TrackedSet(options.DeltaWindowKB, s.delta_window_kb, changed);
  TrackedSet(options.DeltaWindows, s.delta_windows, changed);
}

bool HiddenFiltersDiffer(const std::vector<uint32_t>& unchecked,
                         const std::vector<uint32_t>& stored) {
  // With equal counts and no repeated ids in unchecked, finding each id in stored proves the sets
  // equal. Order does not matter: {204, 205} against {205, 204} gives false.
  if (unchecked.size() != stored.size()) return true;
  return std::any_of(unchecked.begin(), unchecked.end(), [&](uint32_t id) {
    return std::find(stored.begin(), stored.end(), id) == stored.end();
  });
}

}  // namespace vaulder_app
