// COptions: the user's options, kept on the server as the user's private data so that they
// follow the user to every machine, except a machine-local part (mail transport, SMTP
// server, notification sounds, compare command) that lives in this machine's settings,
// section "User Options".
//
// Serialized form (class tag 0xFFFF, version 9), members in this order (u varint32, b bool,
// s string, f double):
//    1 u RecentDocumentCount, NewDocumentFolder, InactivityMinutes, ReservedValue
//    2 b SecureDeleteImportedFiles; u DocumentDoubleClickAction, WorkWithOtherFiles
//    3 b AutoDownloadEnabled; u AutoDownloadLimit, MessageDoubleClickAction
//    4 s ReplyPrefix, ForwardPrefix; u LineLength
//    5 b InactivityTimeoutEnabled; b the eight warning show flags
//    6 b ShowCheckInOptions, ShowDocumentDeletionPrompt, OpenTrustedExtensionsOnly,
//        MarkReadInPreview, UseReplyPrefix, UseForwardPrefix, ShowMessageDeletionPrompt,
//        RecipientAutoComplete, ReservedFlag
//    7 u ModifiedDocumentBalloons, CreatedDocumentBalloons, NewMessageBalloons,
//        OnlineUserBalloons
//    8 b MessageSpellCheck, ShowFilterCounts
//    9 u32 list HiddenFilters, string lists ReservedStringList, TrustedExtensions
//   10 u UploadChunkKB; f DeltaCandidate; u DeltaWindowKB, DeltaWindows, DeltaKeySize,
//        UploadMemoryMB, DownloadChunkKB, ReconChunkKB, ReconMemoryMB
//   11 u NewChatBalloons; b ChatSpellCheck
// Changed and the machine-local members are not serialized: reading a record loads them from
// this machine's settings and writing one stores them there, so every record read back from
// the server carries this machine's values.
#ifndef APP_RECORDS_OPTIONS_H
#define APP_RECORDS_OPTIONS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

namespace platform {
class ProfileSettings;
}
namespace vaulder {
struct streaming_settings;
}

class COptions : public vaulder::serialized_class<COptions, 0xFFFF, 9, 9> {
 public:
  static constexpr const char* kSection = "User Options";
  // Meld, a compare program Debian packages ("meld"); Compare Changes names the program when it
  // is not installed.
  static constexpr const char* kDefaultCompareCommand = "meld %1 %2";

  // The settings store of the machine-local part, process-wide (not owned; the program
  // installs its profile at start, tests an in-memory one). With none installed the local
  // values keep their defaults and are not stored. Reads and writes of the store are
  // serialised, as the engine may read a record on its own threads.
  static void SetLocalSettingsStore(platform::ProfileSettings* settings);

  // The defaults, the default trusted extensions, then this machine's local values.
  COptions();
  COptions(const COptions&) = default;
  COptions& operator=(const COptions&) = default;
  ~COptions() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  // A value missing from the store, unreadable or out of range keeps its default; an
  // out-of-range one is logged.
  void LoadLocalSettings();
  void StoreLocalSettings() const;

  void SetDocumentSoundPath(const std::string& path);
  void SetMessageSoundPath(const std::string& path);
  void SetChatSoundPath(const std::string& path);
  void SetReplyPrefix(const std::string& prefix);
  void SetForwardPrefix(const std::string& prefix);
  void SetHiddenFilters(const std::vector<uint32_t>& filters);
  void SetTrustedExtensions(const std::vector<std::string>& extensions);

  std::string GetMessageSoundPath() const { return MessageSoundPath; }
  std::string GetChatSoundPath() const { return ChatSoundPath; }
  std::string GetReplyPrefix() const { return ReplyPrefix; }
  std::string GetForwardPrefix() const { return ForwardPrefix; }
  void GetHiddenFilters(std::vector<uint32_t>& out) const { out = HiddenFilters; }

  bool IsFilterHidden(uint32_t filter_id) const;
  // True when only trusted extensions are not enforced, or when the text after the name's
  // last dot (a dot after the last path separator) is a trusted extension.
  bool IsExtensionTrusted(const std::string& file_name) const;
  // Adds the extension lower-cased at its place unless it is trusted already (ignoring case).
  void AddTrustedExtension(const std::string& extension);

  // The engine client's callbacks 6, 11 and 17.
  static uint32_t get_class_tag_callback();
  static std::unique_ptr<vaulder_serialized_object> CreateDefaultUserOptionsCallback();
  static void GetStreamingSettingsCallback(vaulder_serialized_object& user_options,
                                           vaulder::streaming_settings& out);

  bool Changed = false;
  int32_t EmailTransport = 0;  // 0 Simple MAPI, 1 SMTP
  std::string SmtpServer;
  bool DocumentUseSound = true;
  std::string DocumentSoundPath;
  bool MessageUseSound = true;
  std::string MessageSoundPath;
  bool ChatUseSound = true;
  std::string ChatSoundPath;
  std::string CompareCommand = kDefaultCompareCommand;
  bool SecureDeleteImportedFiles = false;
  int32_t DocumentDoubleClickAction = 2;
  bool ShowCheckInOptions = true;
  int32_t WorkWithOtherFiles = 0;
  int32_t RecentDocumentCount = 10;
  int32_t NewDocumentFolder = 2;
  bool ShowDocumentDeletionPrompt = true;
  int32_t ModifiedDocumentBalloons = 1;
  int32_t CreatedDocumentBalloons = 1;
  std::vector<std::string> ReservedStringList;
  bool InactivityTimeoutEnabled = true;
  int32_t InactivityMinutes = 15;
  int32_t ReservedValue = -1;
  bool ShowEditWarning = true;
  bool ShowViewWarning = true;
  bool ShowImportWarning = true;
  bool ShowExportWarning = true;
  bool ShowWorkWarning = true;
  bool ShowSecureDeleteWarning = true;
  bool ShowKeyTrustWarning = true;
  bool ShowEmailWarning = true;
  bool AutoDownloadEnabled = true;
  int32_t AutoDownloadLimit = 0x40000;
  std::vector<uint32_t> HiddenFilters;
  int32_t OnlineUserBalloons = 1;
  int32_t NewChatBalloons = 1;
  bool ChatSpellCheck = true;
  bool ShowFilterCounts = true;
  bool OpenTrustedExtensionsOnly = true;
  std::vector<std::string> TrustedExtensions;
  int32_t MessageDoubleClickAction = 0;
  bool MarkReadInPreview = true;
  bool UseReplyPrefix = true;
  std::string ReplyPrefix = "> ";
  bool UseForwardPrefix = false;
  std::string ForwardPrefix = "> ";
  int32_t LineLength = 70;
  bool RecipientAutoComplete = true;
  bool ShowMessageDeletionPrompt = true;
  bool ReservedFlag = true;
  int32_t NewMessageBalloons = 1;
  bool MessageSpellCheck = true;
  int32_t UploadChunkKB = 256;
  double DeltaCandidate = 0.5;
  int32_t DeltaWindowKB = 128;
  int32_t DeltaWindows = 1;
  int32_t DeltaKeySize = 5;
  int32_t UploadMemoryMB = 4;
  int32_t DownloadChunkKB = 256;
  int32_t ReconChunkKB = 256;
  int32_t ReconMemoryMB = 256;
};

#endif  // APP_RECORDS_OPTIONS_H
