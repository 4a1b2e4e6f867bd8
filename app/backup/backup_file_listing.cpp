#include "app/backup/backup_file_listing.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/records/file_iterator.h"
#include "engine/base/fatal_error.h"

namespace vaulder_app {

struct BackupFileListing::Shared {
  // Set by the listing's end; read by the walk between entries.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  // Guarded by `mutex`: the listing is alive (and so is the application object the walk
  // posts to), and the finished list until the GUI thread takes it.
  bool open = true;
  std::unique_ptr<VaulderFileIterator> files;
  // GUI thread only; cleared when the listing goes.
  Done done;
};

void BackupFileListing::Walk(const std::shared_ptr<Shared>& shared, Job job) {
  auto files = std::make_unique<VaulderFileIterator>(std::vector<std::string>(), job.id, job.name,
                                                     std::vector<std::string>(), job.target);
  // As the backup kind's constructor lists them: the job's own files, then each folder.
  files->AddFilesFromArray(job.files);
  for (const std::string& folder : job.folders) {
    if (shared->stop.load()) break;
    files->AddFilesFromFolder(folder, true, shared->stop);
  }
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (!shared->open) return;
  shared->files = std::move(files);
  std::weak_ptr<Shared> weak = shared;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [weak] { Deliver(weak); }, Qt::QueuedConnection);
}

void BackupFileListing::Deliver(const std::weak_ptr<Shared>& weak) {
  const std::shared_ptr<Shared> shared = weak.lock();
  if (shared == nullptr || !shared->done) return;
  std::unique_ptr<VaulderFileIterator> files;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    files = std::move(shared->files);
  }
  if (files == nullptr) return;
  // `done` may end the listing: it runs from here, not from the listing.
  const Done done = std::move(shared->done);
  shared->done = nullptr;
  done(std::move(files));
}

BackupFileListing::BackupFileListing(Job job, Done done) : shared_(std::make_shared<Shared>()) {
  if (QCoreApplication::instance() == nullptr) VAULDER_FATAL("BackupFileListing");
  shared_->done = std::move(done);
  try {
    // Not joined: the GUI thread never waits for a walk (see the top of the header).
    std::thread([shared = shared_, job = std::move(job)]() mutable {
      Walk(shared, std::move(job));
    }).detach();
  } catch (const std::system_error&) {
    VAULDER_FATAL("BackupFileListing");
  }
}

BackupFileListing::~BackupFileListing() {
  shared_->stop.store(true);
  shared_->done = nullptr;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->open = false;
  shared_->files.reset();
}

}  // namespace vaulder_app
