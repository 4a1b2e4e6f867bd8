/*
 * Puts one archive together from a job and hands it to the archive writer in a single call. The
 * descriptions and file paths are queued first, then the program and the user-interface block are
 * made and checked, so a bad resource ends the work before the writer is asked to write. Failures
 * found here and errors from the writer reach the same report callback.
 */
#include "app/backup/self_extracting_archive.h"

#include <limits>

#include "app/core/engine_port.h"
#include "archive_format/file_archive.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {
namespace {

namespace archive = vaulder::archive;

const char kResourceFailure[] = "Failed to load archive resource";

// The phrase as the writer reads it: one byte at a time from the masked string, which holds
// the UTF-8 bytes the secure edit took.
class ObfuscatedPhrase final : public archive::phrase_source {
 public:
  // The string is borrowed and must outlive this object. Null counts as length 0, so byte_at,
  // which does not check, may be called only for an index below size().
  explicit ObfuscatedPhrase(const ObfuscatedString* phrase) : phrase_(phrase) {}
  std::size_t size() const override {
    return phrase_ == nullptr ? 0 : static_cast<std::size_t>(phrase_->GetLength());
  }
  uint8_t byte_at(std::size_t index) const override {
    return static_cast<uint8_t>(phrase_->GetAt(static_cast<int32_t>(index)));
  }

 private:
  const ObfuscatedString* phrase_;
};

void Report(const SelfExtractingArchiveJob& job, const std::string& text) {
  if (job.report) job.report(text);
}

}  // namespace

std::vector<std::string> ArchiveDescriptions(std::time_t when, const std::string& user_name,
                                             std::size_t file_count) {
  const int64_t time = static_cast<int64_t>(when);
  return {"Created " + vaulder_gui::DateString(time) + " - " + vaulder_gui::TimeString(time),
          "by " + user_name, std::to_string(file_count) + (file_count == 1 ? " file" : " files")};
}

archive::random_bytes_callback EngineRandomBytes(EnginePort* port) {
  // The callback keeps the bare pointer, so the port must outlive it. A size over 32 bits is
  // refused because the cast would cut it: 2^32 would become a request for 0 bytes.
  return [port](uint8_t* data, std::size_t size) {
    if (port == nullptr || size > std::numeric_limits<uint32_t>::max()) return false;
    return port->make_pseudorandom_bytes(static_cast<uint32_t>(size), data);
  };
}

bool WriteSelfExtractingArchive(const SelfExtractingArchiveJob& job) {
  archive::archive_callbacks callbacks;
  // Capturing the job by reference works because the writer is local to this call. The error code
  // is dropped; only its text is passed on.
  callbacks.error = [&job](int, const std::string& text) { Report(job, text); };
  callbacks.random = job.random;
  callbacks.tick = job.tick;
  archive::file_archive writer(
      job.file_system != nullptr ? *job.file_system : archive::posix_file_system(),
      std::move(callbacks));
  for (const std::string& text : ArchiveDescriptions(job.now ? job.now() : std::time(nullptr),
                                                     job.user_name, job.files.size())) {
    writer.add_description(text);
  }
  for (const std::string& path : job.files) writer.add_file(path, "");

  // The program must be exactly as long as the offset at which the archive starts, or the
  // archive program would not find it.
  std::vector<uint8_t> program;
  if (!job.extractor || !job.extractor(program) || program.size() != archive::kExtractorSize) {
    Report(job, kResourceFailure);
    return false;
  }
  std::vector<uint8_t> user_interface;
  if (!archive::build_ui_data(kArchiveUiRectangles, job.main_background, job.password_background,
                              &user_interface)) {
    Report(job, kResourceFailure);
    return false;
  }
  const ObfuscatedPhrase phrase(job.phrase);
  // A null or empty phrase makes the second flag true, which marks the archive as having no secret
  // phrase.
  return writer.write_archive(job.output_path, program.data(), program.size(),
                              user_interface.data(), user_interface.size(), true,
                              phrase.size() == 0, phrase, job.cancel);
}

}  // namespace vaulder_app
