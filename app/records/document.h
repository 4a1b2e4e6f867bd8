// VaulderDocument: a document's header, the part of an engine object that names it (name,
// folder path) and summarises its metadata for the list. The engine stores and encrypts it
// without reading it; every member of the office reads it.
//
// Serialized form (class tag 0x10000, versions 1..3), members in this order:
//    1 name (file name with extension)        string
//    2 status                                  string
//    3 description                             string
//    4 note change counter                     varint32
//    5 last note modifier                      string
//    6 tasks status (0 none, 1 all complete, 2 some incomplete)  varint32
//    7 earliest due time of incomplete tasks   varint64 (seconds since 1970, two's complement)
//    8 task change counter                     varint32
//    9 last task modifier                      string
//   10 folder path, outermost first            string list
//   11 has notes                               bool
//   12 automatic e-mail notification (> 2)     bool
// Versions 1 and 2 have the same layout without member 12; such a header reads as false there
// and is written back as version 3. Members 4 to 9 and 11 are kept by
// VaulderDocumentMetadata::UpdateHeader.
//
// Not locked: one thread uses an instance at a time.
#ifndef APP_RECORDS_DOCUMENT_H
#define APP_RECORDS_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class VaulderDocumentPrivateData;

// `list` joined with `separator` put before an element only when the text built so far is not
// empty (so empty leading elements leave no separator).
std::string JoinStrings(const std::vector<std::string>& list, const std::string& separator);

class VaulderDocument : public vaulder::serialized_class<VaulderDocument, 0x10000, 1, 3> {
 public:
  static constexpr int32_t kNoTasks = 0;
  static constexpr int32_t kTasksComplete = 1;
  static constexpr int32_t kTasksOpen = 2;
  static constexpr int32_t kTasksOverdue = 3;  // answered, never stored

  VaulderDocument() = default;
  VaulderDocument(const VaulderDocument&) = default;
  VaulderDocument& operator=(const VaulderDocument&) = default;
  ~VaulderDocument() override;

  void bufferize(vaulder_serializer& serializer) override;

  // An empty name is a broken invariant.
  void SetDocumentName(const std::string& name);
  std::string GetLeadingString() const { return name_; }
  // An empty list is a broken invariant.
  void SetPathFolders(const std::vector<std::string>& folders);
  const std::vector<std::string>& GetPathFolders() const { return folders_; }
  std::string GetPathString(const std::string& separator) const;
  void SetStatus(const std::string& status) { status_ = status; }
  const std::string& GetStatus() const { return status_; }
  std::string GetDescription() const { return description_; }
  void SetDescription(const std::string& description) { description_ = description; }

  // The text after the name's last '.', empty without one.
  std::string GetExtension() const;
  // The name up to its last '.', the whole name without one.
  std::string GetBaseName() const;

  // 0 no tasks, 1 all complete, 2 open tasks not yet due, 3 overdue (the earliest due time
  // before `clock`'s now). A stored status other than 0, 1 or 2 comes from another member's
  // client: it answers 0 with a log line and the stored value is kept.
  int32_t GetTasksStatus(platform::Clock& clock = platform::SystemClock()) const;

  // The unique key of the document at `full_path` (folders and the name joined by '\'):
  // fewer than two elements is a broken invariant.
  static void MakeUniqueID(const std::string& full_path, std::vector<std::string>& key);
  // The name (when not empty), then the folders, each lower-cased by the one table every
  // client shares (never the locale), so that names differing only in case collide.
  static void BuildUniqueID(const std::string& name, const std::vector<std::string>& folders,
                            std::vector<std::string>& key);

  bool HasUnseenNotes(const VaulderDocumentPrivateData& private_data,
                      const std::string& current_user) const;
  void MarkNotesSeen(VaulderDocumentPrivateData& private_data) const;
  bool HasUnseenTasks(const VaulderDocumentPrivateData& private_data,
                      const std::string& current_user) const;
  void MarkTasksSeen(VaulderDocumentPrivateData& private_data) const;

  // The summary of the metadata (VaulderDocumentMetadata::UpdateHeader writes it).
  int32_t NoteChangeCounter = 0;
  std::string LastNoteModifier;
  int32_t TasksStatus = kNoTasks;
  int64_t EarliestDueTime = 0;
  int32_t TaskChangeCounter = 0;
  std::string LastTaskModifier;
  bool HasNotes = false;
  bool AutomaticEmailNotification = false;

 private:
  std::string name_;
  std::string status_;
  std::string description_;
  std::vector<std::string> folders_;
};

#endif  // APP_RECORDS_DOCUMENT_H
