/*
 * Turns messages into one RTF document and hands it either to the office's documents or to the
 * desktop's application. Both commands gather object IDs in rising order, take a temporary folder
 * and call CreateArchiveFile, which builds the whole document in memory before it touches the
 * disk. Building fetches each message, lays it out as a text record and cuts that text into
 * paragraphs. The ID order is a precondition whose breach ends the program, whereas a message that
 * has vanished is skipped and dropped from the shared filters.
 */
#include "app/messages/msg_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_seams.h"
#include "app/records/message.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/launching.h"
#include "security_tools/rtf/rtf_writer.h"

namespace vaulder_app {

const char kMessageArchiveFileName[] = "Vaulder Message Archive.rtf";

namespace {

// The two dialog answers that Archive acts on; any other answer ends the command without an
// archive.
constexpr int kArchiveSelected = 1399;
constexpr int kArchiveAll = 1174;

std::string FullNameOr(UsersKeysPort& users, const std::string& name) {
  std::string full_name;
  return users.get_user_full_name(name, full_name) ? full_name : name;
}

// Writes all of `bytes`; false on the first failed write.
bool WriteAll(int fd, const std::string& bytes) {
  // Loops because write may take just part of the bytes: the next call goes on from done. An
  // interrupted call is repeated, while a result of 0 counts as failure instead of being retried
  // forever.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// For IDs below 2^63 this is the same order as the unsigned one BuildMessageArchive checks.
std::vector<uint64_t> SortedSigned(std::vector<uint64_t> ids) {
  std::sort(ids.begin(), ids.end(), [](uint64_t a, uint64_t b) {
    return static_cast<int64_t>(a) < static_cast<int64_t>(b);
  });
  return ids;
}

}  // namespace

std::string MessageArchiveRecord(const VaulderMessage& header,
                                 const VaulderMessageMetadata& metadata,
                                 const VaulderMessagePrivateData& private_data,
                                 const std::string& sender_full_name,
                                 const std::vector<std::string>& recipient_full_names,
                                 int64_t created, const std::string& user) {
  std::string to;
  for (size_t i = 0; i < header.Recipients.size(); ++i) {
    if (!to.empty()) to += "; ";
    // A list of full names that is too short falls back to the user name, giving "erin (erin)".
    const std::string& full_name =
        i < recipient_full_names.size() ? recipient_full_names[i] : header.Recipients[i];
    to += full_name + " (" + header.Recipients[i] + ")";
  }
  std::string record = "<VAULDER MESSAGE>\r\nFrom: " + sender_full_name + " (" + header.Sender +
                       ")\r\nSent: " + vaulder_gui::LongDateTimeString(created) + "\r\nTo: " + to +
                       "\r\nSubject: " + header.Subject + "\r\n";
  if (private_data.Hidden) record += "Marked as deleted\r\n";
  if (IsMessageUnread(header, private_data, user)) record += "Unread\r\n";
  if (private_data.FlagState != 0) {
    record += "Flagged";
    if (!private_data.FlagText.empty()) record += ": " + private_data.FlagText;
    record += "\r\n";
  }
  // The blank line before the body stands even when the body is empty, so such a record has two
  // empty lines before the closing marker.
  record += "\r\n" + metadata.Body + "\r\n</VAULDER MESSAGE>\r\n\r\n";
  return record;
}

void AppendArchiveText(vaulder::RtfDocument& document, const std::string& records) {
  vaulder::RtfCharFormat format;
  format.font = "Courier New";
  format.half_points = 20;
  // A line feed ends the line; the carriage return of a "\r\n" goes with it, a lone one stays.
  size_t start = 0;
  while (start < records.size()) {
    size_t end = records.find('\n', start);
    // Text without a final line feed still gives its last paragraph: end becomes the size, and
    // start then passes it and ends the loop. Text that does end with one gives no extra
    // paragraph.
    if (end == std::string::npos) end = records.size();
    size_t text_end = end;
    // For "x\r\n" end is 2 and the paragraph is "x". The first test keeps an empty line from
    // looking back into the line before; the second leaves a carriage return at the very end of
    // the text in place.
    if (text_end > start && end < records.size() && records[text_end - 1] == '\r') --text_end;
    vaulder::RtfParagraph paragraph;
    vaulder::AppendRun(paragraph, std::string_view(records).substr(start, text_end - start),
                       format);
    document.paragraphs.push_back(std::move(paragraph));
    start = end + 1;
  }
}

vaulder::RtfDocument BuildMessageArchive(ObjectsPort& objects, UsersKeysPort& users,
                                         MsgFilters& filters, const std::vector<uint64_t>& ids,
                                         const std::string& user) {
  using Info = vaulder_object_info;
  vaulder::RtfDocument document;
  uint64_t previous = 0;
  for (const uint64_t id : ids) {
    if (id < previous)
      VAULDER_FATAL_TEXT("CMsgInterface::CreateArchiveFile", "object IDs out of order");
    previous = id;
    Info info;
    if (!objects.get_object_info(
            id, Info::kCreation | Info::kHeader | Info::kMetadata | Info::kPrivateData, info)) {
      // Gone from the local store since the list was drawn: the archive holds the others.
      filters.RemoveObjIDFromAllFilters(id, {});
      continue;
    }
    const auto* header = dynamic_cast<const VaulderMessage*>(info.get_header_object().get());
    const auto* metadata =
        dynamic_cast<const VaulderMessageMetadata*>(info.get_metadata_object().get());
    const auto* private_data =
        dynamic_cast<const VaulderMessagePrivateData*>(info.get_private_data_object().get());
    // A message that is gone was passed over above, but one that is there with a part absent or of
    // another type is fatal; the casts give null for both.
    if (header == nullptr || metadata == nullptr || private_data == nullptr) {
      VAULDER_FATAL_TEXT("CMsgInterface::CreateArchiveFile", "message parts missing");
    }
    std::vector<std::string> recipient_names;
    for (const std::string& recipient : header->Recipients) {
      recipient_names.push_back(FullNameOr(users, recipient));
    }
    AppendArchiveText(
        document,
        MessageArchiveRecord(*header, *metadata, *private_data, FullNameOr(users, header->Sender),
                             recipient_names, info.get_create_time(), user));
  }
  // What follows the last record's final line end: the document's closing empty paragraph.
  document.paragraphs.emplace_back();
  return document;
}

// An empty folder would give a path in the root directory, so both commands return before they get
// here with one.
std::string MessageArchivePath(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder + kMessageArchiveFileName;
  return folder + "/" + kMessageArchiveFileName;
}

// ---- The message interface's archive commands ------------------------------------------------

bool CMsgInterface::CreateArchiveFile(const std::string& path, const std::vector<uint64_t>& ids) {
  if (ids.empty()) VAULDER_FATAL_TEXT("CMsgInterface::CreateArchiveFile", "no messages");
  central_.BeginWaitCursor();
  const std::string rtf = vaulder::WriteRtf(
      BuildMessageArchive(objects_, users_, filters_, ids, central_.GetUserName()));
  // Created anew, readable by this user only: a file left there keeps neither its content nor
  // its mode, and a link put in its place is not followed.
  static_cast<void>(::unlink(path.c_str()));
  // O_EXCL also covers the ignored result of unlink: if something still stands at the path, the
  // open fails. O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    central_.EndWaitCursor();
    vaulder::WriteLogLine("CMsgInterface::CreateArchiveFile - unable to create file");
    return false;
  }
  const bool written = WriteAll(fd, rtf);
  // Closed even after a failed write, and its result counts, since a delayed write error can first
  // show here.
  const bool closed = ::close(fd) == 0;
  central_.EndWaitCursor();
  if (!written || !closed) {
    central_.SecureDeleteFile(path);
    vaulder::WriteLogLine("CMsgInterface::CreateArchiveFile - WriteFile64 failed");
    dialogs_.Warn(nullptr, "Failed to write to file. Archive cannot proceed.", "Vaulder");
    return false;
  }
  return true;
}

bool CMsgInterface::Archive() {
  if (!IsOnline(true)) return false;
  bool offered = false;
  std::vector<uint64_t> selected;
  if (central_.IsMessagesActive()) {
    // With the focus in the filters the whole active filter is the selection, offered even when
    // empty; otherwise only a non-empty list selection is offered.
    if (filters_.HasFocus()) {
      offered = true;
      selected = filters_.GetObjIDsInFilter(active_filter_);
    } else if (list_ != nullptr) {
      selected = list_->SelectedIds();
      offered = !selected.empty();
    }
  }
  std::vector<uint64_t> ids;
  switch (dialogs_.ArchiveChoice(nullptr, offered)) {
    case kArchiveAll:
      // These IDs are not sorted here, so they have to arrive in non-decreasing order.
      if (!objects_.fetch_object_ids(kMessageObject, ids)) return false;
      break;
    case kArchiveSelected:
      ids = SortedSigned(std::move(selected));
      break;
    default:
      return false;
  }
  if (ids.empty()) {
    dialogs_.Inform(nullptr, "There are no messages to archive.", "Vaulder");
    return false;
  }
  const std::string folder = central_.MakeUniqueTempSubdir();
  if (folder.empty()) return false;
  const std::string path = MessageArchivePath(folder);
  if (!CreateArchiveFile(path, ids)) return false;
  return central_.CreateMessageArchive(path);
}

bool CMsgInterface::LaunchArchive() {
  const bool offline_ready = central_.GetConnectionState() == 2 && IsReady();
  if (!IsOnline(true) && !offline_ready) return false;
  const std::vector<uint64_t> ids =
      SortedSigned(list_ != nullptr ? list_->SelectedIds() : std::vector<uint64_t>{});
  // No selection counts as done: no warning, no folder, no file.
  if (ids.empty()) return true;
  dialogs_.ViewWarning(nullptr);
  const std::string folder = central_.MakeUniqueTempSubdir();
  if (folder.empty()) return false;
  const std::string path = MessageArchivePath(folder);
  if (!CreateArchiveFile(path, ids)) return false;
  // The callback may run after this function has returned true, so that result means handed over,
  // not opened, and this object must outlive the callback. The file stays in place for the
  // application to read.
  vaulder_gui::LaunchNativeApp(
      QString::fromStdString(path), nullptr, false, QString(), *launch_context_,
      [this](const QString& why) {
        vaulder::WriteLogLine("CMsgInterface::LaunchArchive - LaunchNativeApp returned false");
        dialogs_.Warn(nullptr,
                      "Unable to open native application for RTF file.\n\n"
                      "Reason: " +
                          why.toStdString() + ".",
                      "Vaulder");
      });
  return true;
}

}  // namespace vaulder_app
