// The message archive: messages written as one rich-text document in a fixed-pitch font, one
// record per message (its people, time, subject, status lines and body between
// "<VAULDER MESSAGE>" markers), which the user files as a document of the office or opens in
// the desktop's RTF application to read or print.
//
// Other members' names, subjects and bodies go through the RTF writer, which escapes what RTF
// would read as markup and writes every character outside ASCII, so no text of a message can
// change the document a user opens.
#ifndef APP_MESSAGES_MSG_ARCHIVE_H
#define APP_MESSAGES_MSG_ARCHIVE_H

#include <cstdint>
#include <string>
#include <vector>

#include "security_tools/rtf/rtf_document.h"

class VaulderMessage;
class VaulderMessageMetadata;
class VaulderMessagePrivateData;

namespace vaulder_app {

class ObjectsPort;
class UsersKeysPort;
class MsgFilters;

// "Vaulder Message Archive.rtf"
extern const char kMessageArchiveFileName[];

// One message's record as text, lines ended by "\r\n" as the record template has them.
// `sender_full_name` and `recipient_full_names` (one per recipient, in header order) are the
// names shown before each user name.
std::string MessageArchiveRecord(const VaulderMessage& header,
                                 const VaulderMessageMetadata& metadata,
                                 const VaulderMessagePrivateData& private_data,
                                 const std::string& sender_full_name,
                                 const std::vector<std::string>& recipient_full_names,
                                 int64_t created, const std::string& user);

// Appends the records' text to `document` as its paragraphs: every "\r\n" and every lone "\n"
// ends a paragraph, each paragraph in Courier New at 10 points.
void AppendArchiveText(vaulder::RtfDocument& document, const std::string& records);

// The archive of `ids` (non-decreasing; a decrease is a broken invariant) for `user`. A message
// the engine no longer holds is left out and taken out of every filter; a person whose full
// name cannot be read is named by the user name.
vaulder::RtfDocument BuildMessageArchive(ObjectsPort& objects, UsersKeysPort& users,
                                         MsgFilters& filters, const std::vector<uint64_t>& ids,
                                         const std::string& user);

// `folder` joined with the archive's file name.
std::string MessageArchivePath(const std::string& folder);

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_ARCHIVE_H
