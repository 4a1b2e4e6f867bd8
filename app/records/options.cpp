/*
 * Keeps one user's options in a record that goes through the engine's serializer, and joins to it
 * a small set of values that belong to the machine. The constructor fills in the defaults and then
 * lays the machine's values over them. bufferize handles the record in both directions and ends by
 * loading or storing the machine's part, so the two travel together. All access to the settings
 * store goes through one process-wide pointer under one lock. The setters raise Changed when a
 * value really differs, and the last function turns the tuning options into the units the engine
 * wants.
 */
#include "app/records/options.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/sorted_array.h"
#include "engine/client/streaming_settings.h"
#include "engine/serialization/serializer.h"
#include "platform/profile_settings.h"

namespace {

// The formats the New menu creates (odt, ods, odp) are as safe to open as their older kin.
constexpr const char* kDefaultExtensions[] = {"bmp", "doc", "docx", "gif",  "jpg", "rtf",  "mp3",
                                              "mpg", "ppt", "psd",  "txt",  "xls", "mpeg", "avi",
                                              "zip", "pdf", "htm",  "html", "odt", "ods",  "odp"};

// Held for the whole of a load or store, not just while the pointer is read, so a store being
// replaced is no longer in use once SetLocalSettingsStore returns. The mutex is not recursive:
// code that holds it must not call LoadLocalSettings or StoreLocalSettings.
std::mutex g_settings_lock;
platform::ProfileSettings* g_settings = nullptr;  // guarded by g_settings_lock

// The sort is stable, so entries that differ only in case keep their relative order.
void SortNoCase(std::vector<std::string>& list) {
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return vaulder::CompareStringsNoCase(&a, &b) < 0;
  });
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A number stored as decimal text; nothing when absent or not a number.
std::optional<int32_t> ReadNumber(platform::ProfileSettings& settings, const char* entry) {
  const std::optional<std::string> text = settings.GetProfileString(COptions::kSection, entry);
  if (!text) return std::nullopt;
  int32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // The whole text must be a number: "12x" stops early, and " 1" or "+1" does not parse at all. A
  // number too large for int32_t also yields nothing, so LoadRanged keeps the old value without
  // logging it.
  if (error != std::errc() || stop != end || text->empty()) return std::nullopt;
  return value;
}

// A number of `low`..`high`; anything else keeps `value`, and a number out of range is
// logged (a damaged settings file).
void LoadRanged(platform::ProfileSettings& settings, const char* entry, int32_t low, int32_t high,
                int32_t& value) {
  const std::optional<int32_t> stored = ReadNumber(settings, entry);
  if (!stored) return;
  if (*stored < low || *stored > high) {
    vaulder::WriteLogLine(std::string("COptions::LoadLocalSettings: \"") + entry +
                          "\" out of range, default used");
    return;
  }
  value = *stored;
}

// Starts from the present value, so a missing or rejected entry leaves the flag as it was. "0" and
// "1" are taken, "2" is logged and "true" is silently ignored.
void LoadFlag(platform::ProfileSettings& settings, const char* entry, bool& value) {
  int32_t number = value ? 1 : 0;
  LoadRanged(settings, entry, 0, 1, number);
  value = number != 0;
}

// An entry that exists but is empty still replaces the value; only an absent one keeps it.
void LoadText(platform::ProfileSettings& settings, const char* entry, std::string& value) {
  if (std::optional<std::string> text = settings.GetProfileString(COptions::kSection, entry)) {
    value = std::move(*text);
  }
}

template <class T>
void SetTracked(bool& changed, T& member, const T& value) {
  // The comparison has to come before the assignment. Setting an equal value leaves Changed alone,
  // and nothing here lowers it.
  if (member != value) changed = true;
  member = value;
}

}  // namespace

// Records that already exist are not reloaded; they pick up the new store at their next load.
void COptions::SetLocalSettingsStore(platform::ProfileSettings* settings) {
  std::lock_guard<std::mutex> hold(g_settings_lock);
  g_settings = settings;
}

COptions::COptions() {
  TrustedExtensions.assign(std::begin(kDefaultExtensions), std::end(kDefaultExtensions));
  // The table above is not in alphabetical order, so the list is sorted here to start in the order
  // AddTrustedExtension maintains.
  SortNoCase(TrustedExtensions);
  LoadLocalSettings();
}

void COptions::bufferize(vaulder_serializer& s) {
  // The sequence of calls is the stored format, for reading and writing alike. It differs from the
  // order in which the members are declared, so moving, adding or retyping an entry makes existing
  // records unreadable.
  for (int32_t* value :
       {&RecentDocumentCount, &NewDocumentFolder, &InactivityMinutes, &ReservedValue}) {
    s.bufferize(*value);
  }
  s.bufferize(SecureDeleteImportedFiles);
  s.bufferize(DocumentDoubleClickAction);
  s.bufferize(WorkWithOtherFiles);
  s.bufferize(AutoDownloadEnabled);
  s.bufferize(AutoDownloadLimit);
  s.bufferize(MessageDoubleClickAction);
  s.bufferize(ReplyPrefix);
  s.bufferize(ForwardPrefix);
  s.bufferize(LineLength);
  for (bool* flag :
       {&InactivityTimeoutEnabled, &ShowEditWarning, &ShowViewWarning, &ShowImportWarning,
        &ShowExportWarning, &ShowWorkWarning, &ShowSecureDeleteWarning, &ShowKeyTrustWarning,
        &ShowEmailWarning, &ShowCheckInOptions, &ShowDocumentDeletionPrompt,
        &OpenTrustedExtensionsOnly, &MarkReadInPreview, &UseReplyPrefix, &UseForwardPrefix,
        &ShowMessageDeletionPrompt, &RecipientAutoComplete, &ReservedFlag}) {
    s.bufferize(*flag);
  }
  for (int32_t* value : {&ModifiedDocumentBalloons, &CreatedDocumentBalloons, &NewMessageBalloons,
                         &OnlineUserBalloons}) {
    s.bufferize(*value);
  }
  s.bufferize(MessageSpellCheck);
  s.bufferize(ShowFilterCounts);
  s.bufferize(HiddenFilters);
  s.bufferize(ReservedStringList);
  s.bufferize(TrustedExtensions);
  s.bufferize(UploadChunkKB);
  s.bufferize(DeltaCandidate);
  for (int32_t* value : {&DeltaWindowKB, &DeltaWindows, &DeltaKeySize, &UploadMemoryMB,
                         &DownloadChunkKB, &ReconChunkKB, &ReconMemoryMB, &NewChatBalloons}) {
    s.bufferize(*value);
  }
  s.bufferize(ChatSpellCheck);
  // The local part stays on this machine whichever machine stored the record.
  if (s.is_storing()) {
    // Storing any instance writes its local values over this machine's settings, so an instance
    // loaded earlier puts its older values back.
    StoreLocalSettings();
  } else {
    LoadLocalSettings();
  }
}

// Entries that are missing or rejected leave the member as it stands, which is the default only in
// a newly built object. Members are assigned directly, not through the setters, so loading does
// not raise Changed.
void COptions::LoadLocalSettings() {
  std::lock_guard<std::mutex> hold(g_settings_lock);
  if (g_settings == nullptr) return;
  platform::ProfileSettings& settings = *g_settings;
  LoadRanged(settings, "E-mail Transport", 0, 1, EmailTransport);
  LoadText(settings, "SMTP Server", SmtpServer);
  LoadFlag(settings, "Document Use Sound", DocumentUseSound);
  LoadFlag(settings, "Message Use Sound", MessageUseSound);
  LoadFlag(settings, "Chat Use Sound", ChatUseSound);
  LoadText(settings, "Document Sound Path", DocumentSoundPath);
  LoadText(settings, "Message Sound Path", MessageSoundPath);
  LoadText(settings, "Chat Sound Path", ChatSoundPath);
  LoadText(settings, "Compare Command", CompareCommand);
}

void COptions::StoreLocalSettings() const {
  std::lock_guard<std::mutex> hold(g_settings_lock);
  if (g_settings == nullptr) return;
  platform::ProfileSettings& settings = *g_settings;
  // Failed writes are not the record's concern: the values stay in the record and the next
  // store tries again.
  const auto text = [&](const char* entry, const std::string& value) {
    (void)settings.WriteProfileString(kSection, entry, value);
  };
  // Entry names must match those in LoadLocalSettings exactly, and flags are written as the "0" or
  // "1" that LoadFlag accepts.
  text("E-mail Transport", std::to_string(EmailTransport));
  text("SMTP Server", SmtpServer);
  text("Document Use Sound", DocumentUseSound ? "1" : "0");
  text("Message Use Sound", MessageUseSound ? "1" : "0");
  text("Chat Use Sound", ChatUseSound ? "1" : "0");
  text("Document Sound Path", DocumentSoundPath);
  text("Message Sound Path", MessageSoundPath);
  text("Chat Sound Path", ChatSoundPath);
  text("Compare Command", CompareCommand);
}

// Raises Changed although the path is not serialized: storing the record is what carries it to the
// settings.
void COptions::SetDocumentSoundPath(const std::string& path) {
  SetTracked(Changed, DocumentSoundPath, path);
}
void COptions::SetMessageSoundPath(const std::string& path) {
  SetTracked(Changed, MessageSoundPath, path);
}
void COptions::SetChatSoundPath(const std::string& path) {
  SetTracked(Changed, ChatSoundPath, path);
}
void COptions::SetReplyPrefix(const std::string& prefix) {
  SetTracked(Changed, ReplyPrefix, prefix);
}
void COptions::SetForwardPrefix(const std::string& prefix) {
  SetTracked(Changed, ForwardPrefix, prefix);
}
// Lists are compared element by element, so the same filters in another order count as a change.
void COptions::SetHiddenFilters(const std::vector<uint32_t>& filters) {
  SetTracked(Changed, HiddenFilters, filters);
}
// Takes the list as given, neither lower-cased nor sorted. IsExtensionTrusted looks for lower-case
// text without a dot, so entries need that form.
void COptions::SetTrustedExtensions(const std::vector<std::string>& extensions) {
  SetTracked(Changed, TrustedExtensions, extensions);
}

bool COptions::IsFilterHidden(uint32_t filter_id) const {
  return std::find(HiddenFilters.begin(), HiddenFilters.end(), filter_id) != HiddenFilters.end();
}

bool COptions::IsExtensionTrusted(const std::string& file_name) const {
  if (!OpenTrustedExtensionsOnly) return true;
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) return false;
  // Names come as '\' paths from the store and as '/' paths from this machine.
  const size_t separator = file_name.find_last_of("\\/");
  // In "notes.d/readme" the last dot belongs to the folder, so the name has no extension. The npos
  // test is needed because npos is the largest size_t and would otherwise refuse every bare file
  // name.
  if (separator != std::string::npos && separator > dot) return false;
  // Only the last extension counts: "Report.PDF" gives "pdf", which is in the default list, while
  // "report.pdf.exe" gives "exe", which is not.
  const std::string extension = LowerAscii(file_name.substr(dot + 1));
  return std::find(TrustedExtensions.begin(), TrustedExtensions.end(), extension) !=
         TrustedExtensions.end();
}

void COptions::AddTrustedExtension(const std::string& extension) {
  for (const std::string& trusted : TrustedExtensions) {
    // A duplicate returns before Changed is raised.
    if (vaulder::CompareStringsNoCase(&trusted, &extension) == 0) return;
  }
  TrustedExtensions.push_back(LowerAscii(extension));
  // Adding "CSV" to the default list puts "csv" between "bmp" and "doc".
  SortNoCase(TrustedExtensions);
  Changed = true;
}

uint32_t COptions::get_class_tag_callback() { return kClassTag; }

std::unique_ptr<vaulder_serialized_object> COptions::CreateDefaultUserOptionsCallback() {
  return build();
}

void COptions::GetStreamingSettingsCallback(vaulder_serialized_object& user_options,
                                            vaulder::streaming_settings& out) {
  auto* options = dynamic_cast<COptions*>(&user_options);
  // The cast gives null for any other record type, and the lines below dereference the result
  // without a further test.
  if (options == nullptr) VAULDER_FATAL("COptions::GetStreamingSettingsCallback");
  // The factors are 64-bit so that the products are too: 2048 MB is already 2147483648 bytes, one
  // more than int32_t can hold.
  constexpr int64_t kKB = 1024;
  constexpr int64_t kMB = 1048576;
  out.upload_chunk_size = options->UploadChunkKB * kKB;
  out.delta_factor = options->DeltaCandidate;
  // The default of 128 KB becomes 131072. The result fits the narrower field as long as the option
  // stays below 2097152 KB.
  out.delta_window = static_cast<int32_t>(options->DeltaWindowKB * kKB);
  out.delta_history_count = options->DeltaWindows;
  out.delta_minimum_match = options->DeltaKeySize;
  out.upload_memory_limit = options->UploadMemoryMB * kMB;
  out.download_request_byte_limit = options->DownloadChunkKB * kKB;
  out.read_chunk_size = options->ReconChunkKB * kKB;
  out.reconstruction_memory_limit = options->ReconMemoryMB * kMB;
}
