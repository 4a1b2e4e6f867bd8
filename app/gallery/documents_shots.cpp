// Gallery page of the documents area: the checksum dialog while its worker examines the
// second of three work files.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/documents/workflows/checksum_dialog.h"
#include "app/gallery/app_gallery.h"
#include "app/testing/documents_fixtures.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::gallery {
namespace {

// Holds the worker in the delta test of a changed file until the picture is taken.
class HeldEngine final : public testing::RecordingDocumentsPort {
 public:
  bool test_delta(uint64_t, int, bool& small) override {
    std::unique_lock<std::mutex> lock(mutex_);
    held_.wait(lock, [this] { return released_; });
    small = true;
    return true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    held_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable held_;
  bool released_ = false;
};

void DocumentsShots() {
  platform::testing::TempDir dir;
  WorkFileCheck check;
  std::vector<std::vector<uint32_t>> stored(3);
  const char* names[] = {"Quarterly report.doc", "Budget 2027.xls", "Minutes.txt"};
  for (int i = 0; i < 3; ++i) {
    const std::string path = (dir / names[i]).string();
    std::ofstream(path) << "content " << i;
    const int fd = ::open(path.c_str(), O_RDONLY);
    bool changed = false;
    if (!vaulder::file_checksum(fd, &stored[i], false, nullptr, nullptr, &changed)) return;
    ::close(fd);
    if (i == 1) std::ofstream(path) << "edited";
    check.ids.push_back(static_cast<uint64_t>(i + 1));
    check.file_names.push_back(path);
    check.files.push_back(::open(path.c_str(), O_RDONLY));
    check.checksums.push_back(&stored[i]);
  }
  check.want_delta = true;
  HeldEngine engine;
  {
    // The dialog appears after its first second; the picture is taken at once, while the
    // worker waits in the second file's delta test, and the work then ends the dialog.
    CChecksumDialog dialog(nullptr, &engine, check, true);
    QTimer::singleShot(0, &dialog, [&dialog, &engine] {
      for (int i = 0; i < 50 && dialog.CountLabel()->text() != QStringLiteral("File 2 of 3:");
           ++i) {
        Settle();
      }
      dialog.Reveal();
      Settle();
      Save(&dialog, "checksum_dialog.png");
      engine.Release();
    });
    dialog.RunModal();
  }
  for (const int fd : check.files) ::close(fd);
}

const PageRegistration kDocumentsPage("documents", &DocumentsShots);

}  // namespace
}  // namespace vaulder_app::gallery
