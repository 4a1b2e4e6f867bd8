// A document's notes and tasks: VaulderDocumentMetadata with its lists of CNote and CTask.
// Every change goes through the metadata, which counts it, records who made it and brings the
// header's summary up to date (UpdateHeader).
//
// Serialized forms, members in this order (signed values as their two's-complement varints):
//   VaulderDocumentMetadata (class tag 0x10001, versions 1..2)
//     note change counter varint32, last note modifier string, task change counter varint32,
//     last task modifier string, tasks (object array of CTask), notes (object array of CNote)
//   CNote (class tag 0x10002, versions 1..2)
//     category varint32 (0 General, 1 Alert, 2 Info, 3 Question, 4 Problem), time written
//     varint64, subject string, text string, creator string, parent note index varint32 (-1:
//     top level), user list string list
//   CTask (class tag 0x10003, versions 1..2)
//     complete bool, due time varint64, due time of day given varint32, completed time
//     varint64, completed time of day given varint32, completed by string, description
//     string, details string, creator string, recipients string list
//
// A note or task is known by its index in its list; a reply always comes after its parent.
// An index outside its list throws std::invalid_argument (a programming error).
//
// Not locked: one thread uses an instance at a time.
#ifndef APP_RECORDS_DOCUMENT_METADATA_H
#define APP_RECORDS_DOCUMENT_METADATA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

class VaulderDocument;

class CNote : public vaulder::serialized_class<CNote, 0x10002, 1, 2> {
 public:
  CNote() = default;
  CNote(const CNote&) = default;
  CNote& operator=(const CNote&) = default;
  ~CNote() override;

  void bufferize(vaulder_serializer& serializer) override;

  std::string GetSubject() const { return Subject; }
  std::string GetText() const { return Text; }
  std::string GetCreator() const { return Creator; }

  int32_t Category = 0;
  int64_t TimeWritten = 0;
  std::string Subject;
  std::string Text;
  std::string Creator;
  int32_t ParentIndex = -1;
  std::vector<std::string> Users;
};

class CTask : public vaulder::serialized_class<CTask, 0x10003, 1, 2> {
 public:
  CTask() = default;
  CTask(const CTask&) = default;
  CTask& operator=(const CTask&) = default;
  ~CTask() override;

  void bufferize(vaulder_serializer& serializer) override;

  std::string GetCompletedBy() const { return CompletedBy; }
  std::string GetDescription() const { return Description; }
  std::string GetDetails() const { return Details; }
  std::string GetCreator() const { return Creator; }

  bool Complete = false;
  int64_t DueTime = 0;
  int32_t DueTimeOfDayGiven = 0;
  int64_t CompletedTime = 0;
  int32_t CompletedTimeOfDayGiven = 0;
  std::string CompletedBy;
  std::string Description;
  std::string Details;
  std::string Creator;
  std::vector<std::string> Recipients;
};

class VaulderDocumentMetadata
    : public vaulder::serialized_class<VaulderDocumentMetadata, 0x10001, 1, 2> {
 public:
  VaulderDocumentMetadata() = default;
  VaulderDocumentMetadata(const VaulderDocumentMetadata&) = delete;
  VaulderDocumentMetadata& operator=(const VaulderDocumentMetadata&) = delete;
  ~VaulderDocumentMetadata() override;

  void bufferize(vaulder_serializer& serializer) override;

  // The header of the same document, not owned; set by the holder before the first change.
  void SetHeader(VaulderDocument* header) { header_ = header; }

  // Copies the summary into the header: has notes, the counters and modifiers, the tasks
  // status and, while some task is open, the earliest due time of the open tasks. Without a
  // header: the fatal stop "header pointer must be set".
  void UpdateHeader();

  int32_t AddNote(std::unique_ptr<CNote> note);
  // Takes `note` and stores it at `index`; the note there is destroyed unless it is `note`
  // itself. A refused index leaves `note` with the caller.
  void ReplaceNote(CNote* note, int32_t index);
  // Replies to the note become top-level notes; later parents move down with their notes.
  void RemoveNote(int32_t index, const std::string& user);
  void GetNoteReplies(int32_t index, std::vector<int32_t>& out) const;
  const std::string& GetNoteCreator(int32_t index) const;
  const std::vector<std::string>& GetNoteRecipients(int32_t index) const;
  void SetNoteRecipients(int32_t index, const std::vector<std::string>& list);

  int32_t AddTask(std::unique_ptr<CTask> task);
  void ReplaceTask(CTask* task, int32_t index);
  void RemoveTask(int32_t index, const std::string& user);
  const std::string& GetTaskCreator(int32_t index) const;
  const std::vector<std::string>& GetTaskRecipients(int32_t index) const;
  void SetTaskRecipients(int32_t index, const std::vector<std::string>& list);
  bool IsTaskRecipient(int32_t index, const std::string& user) const;
  // Empties `name`; for a complete task sets it to who completed it and answers true.
  bool GetTaskCompletor(int32_t index, std::string& name) const;

  const std::vector<std::unique_ptr<CNote>>& GetNotes() const { return notes_; }
  const std::vector<std::unique_ptr<CTask>>& GetTasks() const { return tasks_; }
  CNote& GetNote(int32_t index) const;
  CTask& GetTask(int32_t index) const;

  int32_t NoteChangeCounter = 0;
  std::string LastNoteModifier;
  int32_t TaskChangeCounter = 0;
  std::string LastTaskModifier;

 private:
  VaulderDocument* header_ = nullptr;
  std::vector<std::unique_ptr<CTask>> tasks_;
  std::vector<std::unique_ptr<CNote>> notes_;
};

#endif  // APP_RECORDS_DOCUMENT_METADATA_H
