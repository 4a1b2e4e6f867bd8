/*
 * Keeps a document's header: its stored members, the texts cut from its name and folder list, and
 * the lower-cased key that identifies it. One bufferize serves reading and writing, so a single
 * member order defines the stored layout. MakeUniqueID splits a path and hands the parts to
 * BuildUniqueID. The unseen checks hold the header's change counters against those in the private
 * data, and the Mark methods copy the current counter there, which turns the answer to false until
 * the counter grows again.
 */
#include "app/records/document.h"

#include "app/records/document_private_data.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/lower_case.h"
#include "engine/serialization/serializer.h"

std::string JoinStrings(const std::vector<std::string>& list, const std::string& separator) {
  std::string out;
  for (const std::string& element : list) {
    if (!out.empty()) out += separator;
    out += element;
  }
  return out;
}

VaulderDocument::~VaulderDocument() {
  using namespace vaulder_app;
  WipeString(name_);
  WipeString(status_);
  WipeString(description_);
  WipeStrings(folders_);
  WipeString(LastNoteModifier);
  WipeString(LastTaskModifier);
  WipeValue(NoteChangeCounter);
  WipeValue(TasksStatus);
  WipeValue(EarliestDueTime);
  WipeValue(TaskChangeCounter);
  WipeValue(HasNotes);
  WipeValue(AutomaticEmailNotification);
}

void VaulderDocument::bufferize(vaulder_serializer& s) {
  s.bufferize(name_);
  s.bufferize(status_);
  s.bufferize(description_);
  s.bufferize(NoteChangeCounter);
  s.bufferize(LastNoteModifier);
  s.bufferize(TasksStatus);
  s.bufferize(EarliestDueTime);
  s.bufferize(TaskChangeCounter);
  s.bufferize(LastTaskModifier);
  s.bufferize(folders_);
  s.bufferize(HasNotes);
  // A stream of version 1 or 2 ends at HasNotes; reading a flag there would take a byte that
  // belongs to whatever follows.
  if (s.is_storing() || get_version() >= 3) s.bufferize(AutomaticEmailNotification);
}

void VaulderDocument::SetDocumentName(const std::string& name) {
  if (name.empty()) VAULDER_FATAL_TEXT("VaulderDocument::SetDocumentName", "empty name");
  name_ = name;
}

void VaulderDocument::SetPathFolders(const std::vector<std::string>& folders) {
  if (folders.empty()) VAULDER_FATAL_TEXT("VaulderDocument::SetPathFolders", "empty folder list");
  folders_ = folders;
}

std::string VaulderDocument::GetPathString(const std::string& separator) const {
  return JoinStrings(folders_, separator);
}

std::string VaulderDocument::GetExtension() const {
  const size_t dot = name_.rfind('.');
  // With the dot last, dot + 1 equals the length, for which substr answers an empty text instead
  // of throwing.
  return dot == std::string::npos ? std::string() : name_.substr(dot + 1);
}

std::string VaulderDocument::GetBaseName() const {
  const size_t dot = name_.rfind('.');
  return dot == std::string::npos ? name_ : name_.substr(0, dot);
}

int32_t VaulderDocument::GetTasksStatus(platform::Clock& clock) const {
  switch (TasksStatus) {
    case kNoTasks:
    case kTasksComplete:
      return TasksStatus;
    case kTasksOpen:
      // The due second itself is still in time: due 100 answers open at 100 and overdue at 101.
      return EarliestDueTime >= clock.Now() ? kTasksOpen : kTasksOverdue;
    default:
      vaulder::WriteLogLine("VaulderDocument::GetTasksStatus: unknown tasks status " +
                            std::to_string(TasksStatus) + " taken as no tasks");
      return kNoTasks;
  }
}

void VaulderDocument::MakeUniqueID(const std::string& full_path, std::vector<std::string>& key) {
  std::vector<std::string> elements;
  std::string element;
  for (size_t i = 0; i < full_path.size(); ++i) {
    if (full_path[i] != '\\') {
      element += full_path[i];
    } else if (i != 0) {
      // A backslash at index 0 is skipped, while two in a row elsewhere give an empty element:
      // A\\B becomes A, empty, B.
      elements.push_back(element);
      element.clear();
    }
  }
  if (!element.empty()) elements.push_back(element);
  if (elements.size() < 2) {
    vaulder_app::WipeStrings(elements);
    VAULDER_FATAL_TEXT("VaulderDocument::MakeUniqueID", "fewer than two path elements");
  }
  // A copy, because pop_back destroys the element that back refers to.
  const std::string name = elements.back();
  elements.pop_back();
  BuildUniqueID(name, elements, key);
  vaulder_app::WipeStrings(elements);
}

void VaulderDocument::BuildUniqueID(const std::string& name,
                                    const std::vector<std::string>& folders,
                                    std::vector<std::string>& key) {
  // Emptied first, so that a key list used before keeps none of its old entries.
  vaulder_app::WipeStrings(key);
  if (!name.empty()) key.push_back(vaulder::lower_case(name));
  for (const std::string& folder : folders) key.push_back(vaulder::lower_case(folder));
}

bool VaulderDocument::HasUnseenNotes(const VaulderDocumentPrivateData& private_data,
                                     const std::string& current_user) const {
  return HasNotes && LastNoteModifier != current_user &&
         private_data.NotesSeenCounter < NoteChangeCounter;
}

void VaulderDocument::MarkNotesSeen(VaulderDocumentPrivateData& private_data) const {
  private_data.NotesSeenCounter = NoteChangeCounter;
}

bool VaulderDocument::HasUnseenTasks(const VaulderDocumentPrivateData& private_data,
                                     const std::string& current_user) const {
  // No test for remaining tasks, unlike HasNotes above: removing the last task is itself a change
  // to show.
  return LastTaskModifier != current_user && private_data.TasksSeenCounter < TaskChangeCounter;
}

void VaulderDocument::MarkTasksSeen(VaulderDocumentPrivateData& private_data) const {
  private_data.TasksSeenCounter = TaskChangeCounter;
}
