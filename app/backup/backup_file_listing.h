// BackupFileListing: the file list of a backup run, made on a helper thread so that the GUI
// thread never waits on the folders a job backs up (a deep tree, a slow or stuck network
// share): the job's own files, then each of its folders walked (a VaulderFileIterator of the
// backup kind, whose walk opens no file and follows no link below a folder), handed to `done`
// on the GUI thread through the application's event queue.
//
// Destroying the listing tells the walk to stop and lets it go without waiting for it: a walk
// held up in the file system ends on its own or with the process, and its list is dropped;
// `done` is never called once the listing is gone. The application object must outlive every
// listing. GUI thread only.
#ifndef APP_BACKUP_BACKUP_FILE_LISTING_H
#define APP_BACKUP_BACKUP_FILE_LISTING_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VaulderFileIterator;

namespace vaulder_app {

class BackupFileListing {
 public:
  // What is listed and how the list is named (the backup kind's constructor arguments).
  struct Job {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    int64_t id = 0;
    std::string name;
    std::string target;  // the document folder path the run's documents go below
  };
  using Done = std::function<void(std::unique_ptr<VaulderFileIterator> files)>;

  // Starts the walk at once. A thread that cannot be started is a broken invariant, and so is
  // a listing made without an application object.
  BackupFileListing(Job job, Done done);
  ~BackupFileListing();
  BackupFileListing(const BackupFileListing&) = delete;
  BackupFileListing& operator=(const BackupFileListing&) = delete;

 private:
  struct Shared;
  // The helper thread's work: the list, then its delivery queued to the GUI thread.
  static void Walk(const std::shared_ptr<Shared>& shared, Job job);
  // The GUI thread's side: hands the list to `done` unless the listing has gone.
  static void Deliver(const std::weak_ptr<Shared>& weak);

  // Shared with the walk's thread and the delivery queued to the GUI thread.
  std::shared_ptr<Shared> shared_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_FILE_LISTING_H
