// Working files: where a document's file lives in the working folder (the folder tree mirrors
// the document folders, so each document has one working path), and writing document versions
// from the local database into files through the reconstruction dialog.
//
// The working path is built from names other members chose (folder and document names), so
// each element is checked before it becomes part of a path: an element the file system cannot
// hold as one name, a folder that cannot be made, or a symbolic link (or any non-folder) on the
// way refuses that document with a message, never a fatal stop. Folders are made owner-only.
#ifndef APP_DOCUMENTS_WORKFLOWS_WORKING_FILES_H
#define APP_DOCUMENTS_WORKFLOWS_WORKING_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/workflows/reconstruction_dialog.h"

class QWidget;

namespace vaulder {
class SecureDeleteQueue;
}

namespace vaulder_app {

class DocumentsCentral;
class ObjectsPort;

enum class WorkingPathResult {
  kMade,
  kTooLong,       // the path or one element is longer than the file system takes
  kRefusedName,   // an element is empty, "." or "..", or holds '/' or a zero byte
  kNotAFolder,    // a symbolic link or another non-folder lies on the way
  kCannotCreate,  // a folder could not be made
};

// The working path of `file_name` in document folder `folders` below `working_folder` (which
// ends in '/'), with the folders made (0700) as needed; `failed_at` names what was refused.
// The file itself is never created. Qt-free: the caller reports the outcome.
WorkingPathResult MakeWorkingPath(const std::string& working_folder,
                                  const std::vector<std::string>& folders,
                                  const std::string& file_name, std::string& path,
                                  std::string& failed_at);

// Every regular file below `folder` (links are neither followed nor listed), sorted; none when
// the folder is missing.
std::vector<std::string> RegularFilesBelow(const std::string& folder);

// The text after the last '/' of a path; the whole path when it has none.
std::string FileNameOfPath(const std::string& path);

// What a write of versions gave back.
struct VersionWriteResult {
  bool success = false;
  bool cancelled = false;
  bool content_missing = false;
  // With checksums asked for and success: one list per file, in file order.
  std::vector<std::vector<uint32_t>> checksums;
};

// The documents area's working-file operations, over the central interface (folders, secure
// deletion, connection state), the engine port's objects role and the secure-delete queue the file
// sinks hand replaced or abandoned files to. GUI thread only; none of them is owned.
class WorkingFiles {
 public:
  WorkingFiles(DocumentsCentral& central, ObjectsPort& objects, vaulder::SecureDeleteQueue& queue)
      : central_(central), objects_(objects), queue_(queue) {}

  // The working path of a document's file with its folders made; false (path empty) after the
  // message when the path is refused.
  bool CreateWorkingFileName(QWidget* parent, std::string& path, const std::string& file_name,
                             const std::vector<std::string>& folders);

  // Rebuilds every version of `list` into its file behind the reconstruction dialog. Without
  // success, the files this run created or replaced are secure-deleted (a file it never
  // reached is left as it was).
  VersionWriteResult WriteDocumentToDisk(QWidget* parent, const VersionWriteList& list,
                                         bool want_checksums);
  VersionWriteResult WriteVersionToDisk(QWidget* parent, uint64_t object_id, uint32_t version_id,
                                        const std::string& file, bool container, bool secure_folder,
                                        bool want_checksums);

 private:
  DocumentsCentral& central_;
  ObjectsPort& objects_;
  vaulder::SecureDeleteQueue& queue_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_WORKING_FILES_H
