/*
 * Keeps a document's notes and tasks, stores and loads them, and mirrors a summary of them into
 * the document's header. An add, replace or remove changes the list, raises that list's counter,
 * records a user name and ends in UpdateHeader, which works the summary out afresh. SetHeader
 * therefore has to come before the first such call. Single elements are reached through a checked
 * index, and contents are wiped on destruction.
 */
#include "app/records/document_metadata.h"

#include <algorithm>
#include <stdexcept>

#include "app/records/document.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/serialization/serializer.h"

namespace {

// Callers run this before they change anything, so a refused index leaves lists and counters as
// they were. An empty list refuses every index.
template <class T>
void CheckIndex(const std::vector<std::unique_ptr<T>>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    throw std::invalid_argument("VaulderDocumentMetadata: index outside the list");
  }
}

// A list read from another member's metadata with an empty slot would stop every reader that
// walks it: the read fails instead, like any other malformed list.
template <class T>
void RefuseEmptySlots(vaulder_serializer& s, std::vector<std::unique_ptr<T>>& list) {
  if (s.is_storing()) return;
  for (const auto& element : list) {
    if (element == nullptr) {
      // Emptying the list first keeps null entries out of the object after the failure. The loop
      // cannot continue from here, because clear() invalidates its iterators.
      list.clear();
      vaulder::throw_serialization_failure("VaulderDocumentMetadata::bufferize: empty list slot");
    }
  }
}

}  // namespace

// Runs before the members free their own storage, so their contents can still be overwritten. A
// new field needs a line here and in bufferize.
CNote::~CNote() {
  using namespace vaulder_app;
  WipeValue(Category);
  WipeValue(TimeWritten);
  WipeString(Subject);
  WipeString(Text);
  WipeString(Creator);
  WipeValue(ParentIndex);
  WipeStrings(Users);
}

// Storing and loading share these calls, so their order is the stored layout: moving one would
// load existing data into the wrong fields.
void CNote::bufferize(vaulder_serializer& s) {
  s.bufferize(Category);
  s.bufferize(TimeWritten);
  s.bufferize(Subject);
  s.bufferize(Text);
  s.bufferize(Creator);
  s.bufferize(ParentIndex);
  s.bufferize(Users);
}

CTask::~CTask() {
  using namespace vaulder_app;
  WipeValue(Complete);
  WipeValue(DueTime);
  WipeValue(DueTimeOfDayGiven);
  WipeValue(CompletedTime);
  WipeValue(CompletedTimeOfDayGiven);
  WipeString(CompletedBy);
  WipeString(Description);
  WipeString(Details);
  WipeString(Creator);
  WipeStrings(Recipients);
}

void CTask::bufferize(vaulder_serializer& s) {
  s.bufferize(Complete);
  s.bufferize(DueTime);
  s.bufferize(DueTimeOfDayGiven);
  s.bufferize(CompletedTime);
  s.bufferize(CompletedTimeOfDayGiven);
  s.bufferize(CompletedBy);
  s.bufferize(Description);
  s.bufferize(Details);
  s.bufferize(Creator);
  s.bufferize(Recipients);
}

VaulderDocumentMetadata::~VaulderDocumentMetadata() {
  using namespace vaulder_app;
  WipeValue(NoteChangeCounter);
  WipeString(LastNoteModifier);
  WipeValue(TaskChangeCounter);
  WipeString(LastTaskModifier);
  // The notes and tasks wipe themselves as they are destroyed.
}

void VaulderDocumentMetadata::bufferize(vaulder_serializer& s) {
  s.bufferize(NoteChangeCounter);
  s.bufferize(LastNoteModifier);
  s.bufferize(TaskChangeCounter);
  s.bufferize(LastTaskModifier);
  s.bufferize(tasks_);
  RefuseEmptySlots(s, tasks_);
  s.bufferize(notes_);
  RefuseEmptySlots(s, notes_);
}

void VaulderDocumentMetadata::UpdateHeader() {
  if (header_ == nullptr) {
    VAULDER_FATAL_TEXT("VaulderDocumentMetadata::UpdateHeader", "header pointer must be set");
  }
  header_->HasNotes = !notes_.empty();
  header_->NoteChangeCounter = NoteChangeCounter;
  header_->LastNoteModifier = LastNoteModifier;
  // The status starts as if nothing were open, and a single open task turns it to kTasksOpen. Open
  // tasks due at 500, 300 and 400 give 500, then 300, which stays.
  int32_t status = tasks_.empty() ? VaulderDocument::kNoTasks : VaulderDocument::kTasksComplete;
  // 0 stands for "no due time yet", so an open task due at 0 gives way to the next one.
  int64_t earliest = 0;
  for (const auto& task : tasks_) {
    if (task->Complete) continue;
    status = VaulderDocument::kTasksOpen;
    if (earliest == 0 || task->DueTime < earliest) earliest = task->DueTime;
  }
  header_->TaskChangeCounter = TaskChangeCounter;
  header_->TasksStatus = status;
  header_->LastTaskModifier = LastTaskModifier;
  // Without an open task the header keeps its former EarliestDueTime, so that value counts only
  // while TasksStatus is kTasksOpen.
  if (status == VaulderDocument::kTasksOpen) header_->EarliestDueTime = earliest;
}

int32_t VaulderDocumentMetadata::AddNote(std::unique_ptr<CNote> note) {
  // The creator is read before the move, which leaves `note` empty. `note` must not be null.
  LastNoteModifier = note->Creator;
  notes_.push_back(std::move(note));
  ++NoteChangeCounter;
  UpdateHeader();
  return static_cast<int32_t>(notes_.size() - 1);
}

void VaulderDocumentMetadata::ReplaceNote(CNote* note, int32_t index) {
  CheckIndex(notes_, index);
  // Resetting a unique_ptr to the pointer it already holds would destroy the note and leave the
  // slot dangling. With this test a caller can edit a note in place and pass it back to have the
  // change counted.
  if (notes_[static_cast<size_t>(index)].get() != note) {
    notes_[static_cast<size_t>(index)].reset(note);
  }
  ++NoteChangeCounter;
  LastNoteModifier = note->Creator;
  UpdateHeader();
}

void VaulderDocumentMetadata::RemoveNote(int32_t index, const std::string& user) {
  CheckIndex(notes_, index);
  // Replies are detached while the old indexes still hold. Removing note 2 turns a parent of 2
  // into -1, then lowers a parent of 3 to 2. In the reverse order that lowered 2 would pass for a
  // reply to the removed note.
  for (auto& note : notes_) {
    if (note->ParentIndex == index) note->ParentIndex = -1;
  }
  notes_.erase(notes_.begin() + index);
  for (auto& note : notes_) {
    if (note->ParentIndex > index) --note->ParentIndex;
  }
  ++NoteChangeCounter;
  LastNoteModifier = user;
  UpdateHeader();
}

// Finds direct replies only, in list order. The index is not checked, and -1 gives the top-level
// notes.
void VaulderDocumentMetadata::GetNoteReplies(int32_t index, std::vector<int32_t>& out) const {
  out.clear();
  for (size_t i = 0; i < notes_.size(); ++i) {
    if (notes_[i]->ParentIndex == index) out.push_back(static_cast<int32_t>(i));
  }
}

// The note can be edited through this reference although the method is const, but the edit is not
// counted until ReplaceNote is called.
CNote& VaulderDocumentMetadata::GetNote(int32_t index) const {
  CheckIndex(notes_, index);
  return *notes_[static_cast<size_t>(index)];
}

CTask& VaulderDocumentMetadata::GetTask(int32_t index) const {
  CheckIndex(tasks_, index);
  return *tasks_[static_cast<size_t>(index)];
}

const std::string& VaulderDocumentMetadata::GetNoteCreator(int32_t index) const {
  return GetNote(index).Creator;
}

const std::vector<std::string>& VaulderDocumentMetadata::GetNoteRecipients(int32_t index) const {
  return GetNote(index).Users;
}

// Leaves NoteChangeCounter and LastNoteModifier alone. `list` must not be the note's own Users,
// which is wiped before the copy.
void VaulderDocumentMetadata::SetNoteRecipients(int32_t index,
                                                const std::vector<std::string>& list) {
  CNote& note = GetNote(index);
  vaulder_app::WipeStrings(note.Users);
  note.Users = list;
  UpdateHeader();
}

int32_t VaulderDocumentMetadata::AddTask(std::unique_ptr<CTask> task) {
  LastTaskModifier = task->Creator;
  tasks_.push_back(std::move(task));
  ++TaskChangeCounter;
  UpdateHeader();
  return static_cast<int32_t>(tasks_.size() - 1);
}

void VaulderDocumentMetadata::ReplaceTask(CTask* task, int32_t index) {
  CheckIndex(tasks_, index);
  if (tasks_[static_cast<size_t>(index)].get() != task) {
    tasks_[static_cast<size_t>(index)].reset(task);
  }
  ++TaskChangeCounter;
  // The creator, also when one of the recipients edited the task.
  LastTaskModifier = task->Creator;
  UpdateHeader();
}

void VaulderDocumentMetadata::RemoveTask(int32_t index, const std::string& user) {
  CheckIndex(tasks_, index);
  // Tasks hold no links to one another, so nothing is renumbered, but each later task moves down
  // by one index.
  tasks_.erase(tasks_.begin() + index);
  ++TaskChangeCounter;
  LastTaskModifier = user;
  UpdateHeader();
}

const std::string& VaulderDocumentMetadata::GetTaskCreator(int32_t index) const {
  return GetTask(index).Creator;
}

const std::vector<std::string>& VaulderDocumentMetadata::GetTaskRecipients(int32_t index) const {
  return GetTask(index).Recipients;
}

void VaulderDocumentMetadata::SetTaskRecipients(int32_t index,
                                                const std::vector<std::string>& list) {
  CTask& task = GetTask(index);
  vaulder_app::WipeStrings(task.Recipients);
  task.Recipients = list;
  UpdateHeader();
}

bool VaulderDocumentMetadata::IsTaskRecipient(int32_t index, const std::string& user) const {
  const std::vector<std::string>& recipients = GetTask(index).Recipients;
  return std::find(recipients.begin(), recipients.end(), user) != recipients.end();
}

bool VaulderDocumentMetadata::GetTaskCompletor(int32_t index, std::string& name) const {
  // Emptied before the index is checked, so no old name remains even when GetTask throws.
  name.clear();
  const CTask& task = GetTask(index);
  if (!task.Complete) return false;
  name = task.CompletedBy;
  return true;
}
