// vaulder_client: the two local operations over an object's stored versions.
//
// Delta test: the first delta window of a work file delta-encoded against the newest complete
// version, counting the encoded bytes only; nothing is stored or sent:
//   DeltaConstructorInputStream(base (make_version_rebuild_chain), MemoryConstructorInputStream)
//   -> sizes of its chunks counted
//
// Reconstruction: the target is rebuilt from the chain of versions held locally in passes.
// One pass starts at the newest cached copy (or the version stored whole) and stacks delta
// readers until its buffers reach the reconstruction memory limit or the target is on top:
//   base reader -> DeltaReconstructorInputStream (c[i]) -> ... (c[j]) => sinks
// where the sinks are the caller's (the last pass only) followed by the cache writer of c[j]:
//   AesConstructorOutputStream (fresh cache key) -> DatabaseOutputStream (cached version)
// A finished pass leaves c[j] as the object's one cached copy, so the next pass, and a later
// reconstruction of this or a newer version, starts from it. The client lock is held for one
// chunk step at a time; each step checks that the session is still ready and the cancel byte.
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/base/log.h"
#include "engine/client/vaulder_client.h"
#include "engine/client/version_readers.h"
#include "engine/database/database_streams.h"
#include "engine/streams/aes_constructor_output_stream.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/memory_constructor_input_stream.h"

namespace {

constexpr int32_t kReconstructionProgressEvent = 32;

// The step word of the progress callback: the one-based step in the low 16 bits, the chain's
// length in the high 16.
int32_t step_word(int32_t step, int32_t length) {
  return static_cast<int32_t>((static_cast<uint32_t>(length) << 16) |
                              (static_cast<uint32_t>(step) & 0xFFFFu));
}

}  // namespace

bool vaulder_client::test_delta(uint64_t object_id, int file, bool& small) {
  static constexpr char kFunction[] = "vaulder_client::test_delta";
  critical_section_guard lock(&lock_);
  if (!is_session_ready()) return false;
  small = false;
  uint32_t parent = 0;
  if (!database_->get_test_delta_parent_version_id(object_id, &parent)) return false;
  if (parent == 0) return true;
  get_streaming_settings();
  const vaulder::streaming_settings& settings = streaming_settings_;
  // The base exactly as a delta upload of the next version would read it.
  std::unique_ptr<InputStream> base;
  if (!make_version_rebuild_chain(object_id, parent,
                                  static_cast<uint32_t>(settings.read_chunk_size), base)) {
    return false;
  }

  // The work file is the user's (it may sit on a share that went away): a file that cannot be
  // sought or read fails the test instead of stopping the program.
  const auto window = static_cast<uint32_t>(settings.delta_window);
  ClearBuffer sample;
  sample.SetSize(window);
  size_t read = 0;
  int64_t position = -1;
  const char* failure = nullptr;
  if (!vaulder::SeekFile(file, 0, SEEK_SET, &position) || position != 0) {
    failure = "file seek failed";
  } else if (!vaulder::ReadFileFully(file, sample.GetData(), window, &read)) {
    failure = "read file failed";
  } else if (!vaulder::SeekFile(file, 0, SEEK_SET, &position) || position != 0) {
    failure = "file seek failed";
  }
  if (failure != nullptr) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + failure + " - " +
                          vaulder::GetLastErrorText());
    return false;
  }
  if (read == 0) return true;

  const auto upload_chunk = static_cast<uint32_t>(settings.upload_chunk_size);
  const vaulder::stream_identity identity{0, object_id, 0};
  auto source = std::make_unique<MemoryConstructorInputStream>(
      upload_chunk, identity, nullptr, sample.GetData(), static_cast<uint32_t>(read));
  sample.Clear();
  DeltaConstructorInputStream constructor(upload_chunk, identity, nullptr, window, std::move(base),
                                          std::move(source), delta_computor_,
                                          static_cast<uint8_t>(settings.delta_history_count),
                                          static_cast<uint8_t>(settings.delta_minimum_match));
  uint64_t total = 0;
  while (!constructor.IsEndOfData()) {
    if (!constructor.ProcessNextChunk()) return false;
    if (constructor.IsChunkReady()) {
      total += constructor.GetChunkSize();
      constructor.InvalidateChunk();
    }
  }
  const double factor = settings.delta_factor;
  if (!(factor > 0.0 && factor < 1.0)) VAULDER_FATAL_TEXT(kFunction, "invalid delta factor");
  small = static_cast<double>(total) / static_cast<double>(read) <= factor;
  return true;
}

bool vaulder_client::make_pass_sinks(uint64_t object_id, uint32_t version_id, bool target,
                                     OutputStreamArray& sinks,
                                     std::unique_ptr<OutputStreamArray>& out) {
  vaulder_crypto_manager& manager = get_crypto_manager();
  ClearBuffer iv;
  ClearBuffer metadata;
  vaulder_object::symmetric_reference key;
  ClearBuffer same_iv;
  if (!database_->create_cached_reconstructed_version(manager, object_id, version_id, iv) ||
      !database_->get_cached_reconstructed_version_datastream_key(manager, object_id, version_id,
                                                                  metadata, key, same_iv)) {
    return false;
  }
  out = std::make_unique<OutputStreamArray>();
  if (target) {
    for (int i = 0; i < sinks.GetSize(); ++i) out->Add(sinks.GetAt(i));
    sinks.DetachAll();
  }
  auto forward = std::make_unique<DatabaseOutputStream>(
      *database_, vaulder::database_stream_kind::kCachedVersion, object_id, version_id);
  out->Add(new AesConstructorOutputStream(std::move(forward), manager, key, iv));
  return true;
}

bool vaulder_client::reconstruct_version(uint64_t object_id, uint32_t version_id,
                                         bool whole_version, OutputStreamArray& sinks,
                                         progress_callback progress,
                                         platform::MessageTarget* context,
                                         const volatile uint8_t* cancel, bool& content_missing) {
  content_missing = false;
  std::vector<uint32_t> chain;
  int32_t start = 0;
  uint32_t chunk = 0;
  int64_t memory_limit = 0;
  {
    critical_section_guard lock(&lock_);
    if (!is_session_ready()) {
      sinks.RemoveAll();
      return false;
    }
    // A transfer may start at any time from another thread (a check-in, a download the user
    // asked for) while a worker rebuilds content, and a check the caller makes beforehand
    // races with it. Refused here, under the lock that marks transfers, the caller meets an
    // ordinary failed rebuild instead of a stop of the program.
    if (is_enqueued(object_id)) {
      vaulder::WriteLogLine("vaulder_client::reconstruct_version: object " +
                            std::to_string(object_id) + " has a transfer queued or running");
      sinks.RemoveAll();
      return false;
    }
    get_office_data_parameters();
    get_streaming_settings();
    chunk = static_cast<uint32_t>(streaming_settings_.read_chunk_size);
    memory_limit = streaming_settings_.reconstruction_memory_limit;
    bool all_held = true;
    if (!database_->check_local_object_signatures(get_crypto_manager(), key_expiry_months_,
                                                  object_id)) {
      sinks.RemoveAll();
      return false;
    }
    if (whole_version) {
      chain.push_back(version_id);
    } else if (!database_->get_version_reconstruction_chain(object_id, version_id, chain, &all_held,
                                                            &start) ||
               chain.empty()) {
      sinks.RemoveAll();
      return false;
    }
    if (!all_held) {
      content_missing = true;
      sinks.RemoveAll();
      return false;
    }
  }
  const auto length = static_cast<int32_t>(chain.size());
  if (start < 0 || start >= length) {
    VAULDER_FATAL_TEXT("vaulder_client::reconstruct_version", "invalid index");
  }

  // The target stored whole, or cached itself: one pass that only reads it.
  if (start == length - 1) {
    std::unique_ptr<ReconstructorInputStream> reader;
    {
      critical_section_guard lock(&lock_);
      auto outputs = std::make_unique<OutputStreamArray>(std::move(sinks));
      if (!vaulder::make_stored_version_reader(
              *database_, get_crypto_manager(), object_id, version_id,
              start == 0 ? vaulder::database_stream_kind::kVersionData
                         : vaulder::database_stream_kind::kCachedVersion,
              chunk, std::move(outputs), reader)) {
        return false;
      }
    }
    return run_reconstruction_pipeline(std::move(reader), object_id, version_id, start, length,
                                       progress, context, cancel);
  }

  for (int32_t i = start + 1;; ++i) {
    std::unique_ptr<InputStream> top;
    {
      critical_section_guard lock(&lock_);
      if (!is_session_ready()) {
        sinks.RemoveAll();
        return false;
      }
      const size_t base = static_cast<size_t>(i - 1);
      std::unique_ptr<ReconstructorInputStream> base_reader;
      if (!vaulder::make_stored_version_reader(
              *database_, get_crypto_manager(), object_id, chain[base],
              base > 0 ? vaulder::database_stream_kind::kCachedVersion
                       : vaulder::database_stream_kind::kVersionData,
              chunk, nullptr, base_reader)) {
        sinks.RemoveAll();
        return false;
      }
      top = std::move(base_reader);
      bool stacked = vaulder::stack_delta_version_reader(*database_, get_crypto_manager(),
                                                         object_id, chain[static_cast<size_t>(i)],
                                                         chunk, delta_reconstructor_, top);
      // Composing saves writing the intermediate versions; the limit caps the buffers held.
      while (stacked && i < length - 1 &&
             static_cast<int64_t>(top->GetBufferMemory()) < memory_limit) {
        ++i;
        stacked = vaulder::stack_delta_version_reader(*database_, get_crypto_manager(), object_id,
                                                      chain[static_cast<size_t>(i)], chunk,
                                                      delta_reconstructor_, top);
      }
      std::unique_ptr<OutputStreamArray> outputs;
      if (!stacked || !make_pass_sinks(object_id, chain[static_cast<size_t>(i)], i == length - 1,
                                       sinks, outputs)) {
        sinks.RemoveAll();
        return false;
      }
      top->SetOutputStreams(std::move(outputs));
    }
    if (!run_reconstruction_pipeline(std::move(top), object_id, chain[static_cast<size_t>(i)], i,
                                     length, progress, context, cancel)) {
      critical_section_guard lock(&lock_);
      sinks.RemoveAll();
      return false;
    }
    if (i == length - 1) return true;
  }
}

bool vaulder_client::run_reconstruction_pipeline(std::unique_ptr<InputStream> top,
                                                 uint64_t object_id, uint32_t version_id,
                                                 int32_t position, int32_t length,
                                                 progress_callback progress,
                                                 platform::MessageTarget* context,
                                                 const volatile uint8_t* cancel) {
  const int32_t word = step_word(position + 1, length);
  for (;;) {
    {
      critical_section_guard lock(&lock_);
      if (!is_session_ready() || (cancel != nullptr && *cancel != 0) || !top->ProcessNextChunk()) {
        top.reset();
        return false;
      }
      if (top->IsChunkReady()) {
        if (progress != nullptr) {
          progress(kReconstructionProgressEvent, context, word,
                   static_cast<int32_t>(std::trunc(top->GetProgress() * 1000)));
        }
        top->InvalidateChunk();
      }
      if (top->IsEndOfData()) {
        top.reset();
        static_cast<void>(database_->delete_cached_reconstructed_versions(object_id, version_id));
        return true;
      }
    }
    // The lock is not fair: taken again at once, it would keep a waiting thread (the interface
    // stopping the session, the event thread) out for the whole pass.
    std::this_thread::yield();
  }
}
