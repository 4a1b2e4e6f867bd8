// Streams other members stored, tampered with: every defect is a logged failure of the chain,
// its sinks are aborted, and a file at the target keeps its old contents.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/streams/compound_file_list.h"
#include "engine/streams/compound_file_output_stream.h"
#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/file_output_stream.h"
#include "engine/streams/testing/delta_chain_fixture.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::collecting_sink;
using stream_testing::RandomBytes;
using stream_testing::stored_stream;

// The metadata is a type byte, a version byte, this digest and then the wrapped package, which
// therefore starts at offset 34.
constexpr uint32_t kDigest = 32;  // level 0: HMAC-SHA256

// Opens and wraps again the package inside a stream's metadata, so that a test can change a value
// in it while the package itself still verifies.
class StreamTamperTest : public stream_testing::delta_chain_fixture {
 protected:
  // Data whose stored stream has between 1 and 14 pad bytes, so that a pad length one too
  // small and one too large are both wrong.
  stored_stream PaddedVersion(Bytes& data, uint8_t& pad) {
    stored_stream stored;
    // `extra` changes both the size and the seed, so the compressed length, and with it the pad,
    // varies from try to try. If 16 tries all miss, the check after the loop fails the test.
    for (uint64_t extra = 0; extra < 16; ++extra) {
      data = RandomBytes(20000 + extra, extra);
      stored = Store(data);
      pad = Plain(stored.metadata)[0];
      // Within 1 to 14, pad - 1 and pad + 1 stay between 0 and 15, so the reader does not refuse
      // them as an illegal pad size and the defect reaches the inflate stage.
      if (pad >= 1 && pad <= 14) break;
    }
    EXPECT_TRUE(pad >= 1 && pad <= 14);
    return stored;
  }
  // The package's plain bytes, of which the first is the pad length. Needs metadata of at least 34
  // bytes, as the package size is an unsigned subtraction.
  Bytes Plain(const Bytes& metadata) {
    ClearBuffer plain;
    EXPECT_TRUE(manager_.unwrap_package(key_, 0, metadata.data() + 2 + kDigest,
                                        static_cast<uint32_t>(metadata.size() - 2 - kDigest),
                                        plain));
    return stream_testing::Of(plain);
  }
  // The metadata with its package replaced by one holding `plain`.
  Bytes Rewrapped(const Bytes& metadata, const Bytes& plain) {
    // Wrapped under the same key and level as the original, so the reader accepts the package and
    // goes on to judge its contents. The type, version and digest are kept from the old metadata.
    ClearBuffer package;
    manager_.wrap_package(key_, true, true, 0, plain.data(), static_cast<uint32_t>(plain.size()),
                          package);
    Bytes out(metadata.begin(), metadata.begin() + 2 + kDigest);
    const Bytes p = stream_testing::Of(package);
    out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  // Runs a chain to its end, a failure, or its bound.
  static bool Run(InputStream& top) { return stream_testing::Drain(top, nullptr, nullptr, 100000); }

  platform::testing::TempDir dir_;
  stream_testing::recording_delete_queue queue_;
};

// One version and one delta are built intact. Each row then tampers with a copy, runs the chain
// into a file sink and a collecting sink, and checks the log, the abort and what is left in the
// folder.
TEST_F(StreamTamperTest, DefectsFailTheChainAndLeaveTheTargetUntouched) {
  Bytes data;
  uint8_t pad = 0;
  const stored_stream version = PaddedVersion(data, pad);
  // A delta of an edited version against it; its plain windows, to tamper with before they
  // are stored again.
  const Bytes next = delta_testing::Edited(data, delta_testing::edit::kSubstitute, 3);
  DeltaComputor computor;
  auto upload = DeltaUpload(version, next, 8192, 1, 5, computor);
  Bytes windows;
  ASSERT_TRUE(stream_testing::Drain(*upload, &windows));
  // Copied out once the upload is drained, the same order as in StoreDelta.
  const Bytes delta_metadata(upload->GetMetadata(),
                             upload->GetMetadata() + upload->GetMetadataSize());
  ClearBuffer built_list;
  // One entry whose name climbs out of the base folder; the ".." element is what
  // RelativeNameToPath refuses.
  vaulder::BuildCompoundFileList({{20000, false, "..\\outside"}}, built_list);
  const Bytes bad_list = stream_testing::Of(built_list);

  // The delta stored again after `edit` changed its windows or its metadata.
  auto windows_edited = [&](std::function<void(Bytes&)> edit) {
    // `edit` is captured by value because the outer call's parameter is gone when the row runs;
    // the windows and metadata are locals of the test and outlive the rows.
    return [&, edit](stored_stream& s) {
      // A copy, so that each row starts from the intact windows.
      Bytes w = windows;
      edit(w);
      // Storing the edited windows anew gives them a matching HMAC and package. The AES stage then
      // accepts them, and the defect is left for the delta stage to find.
      s = Store(w, delta_metadata);
    };
  };
  auto metadata_edited = [&](std::function<void(Bytes&)> edit) {
    return [&, edit](stored_stream& s) {
      Bytes m = delta_metadata;
      edit(m);
      s = Store(windows, m);
    };
  };

  // kVersion reads one tampered stream back, kDelta rebuilds from the intact version and a
  // tampered delta, and kCompound reads a stream into a compound file sink.
  enum class chain { kVersion, kDelta, kCompound };
  struct row {
    const char* name;
    chain kind;
    std::function<void(stored_stream&)> tamper;  // the stored stream (of the version or delta)
    std::vector<std::string> reasons;            // one of them is logged
  };
  // Two reasons stand where either check may meet the defect first: a changed cipher byte near the
  // front can break inflate before the whole stream has gone through the HMAC.
  const row rows[] = {
      {"HMAC", chain::kVersion, [](stored_stream& s) { s.metadata[2] ^= 1; }, {"invalid HMAC"}},
      {"cipher byte, first chunk",
       chain::kVersion,
       [](stored_stream& s) { s.bytes[100] ^= 1; },
       {"invalid HMAC", "inflate failed"}},
      {"cipher byte, last block",
       chain::kVersion,
       [](stored_stream& s) { s.bytes[s.bytes.size() - 1] ^= 1; },
       {"invalid HMAC"}},
      {"stream cut short",
       chain::kVersion,
       [](stored_stream& s) { s.bytes.resize(s.bytes.size() - 16); },
       {"invalid HMAC"}},
      {"stream of no bytes",
       chain::kVersion,
       [](stored_stream& s) { s.bytes.clear(); },
       {"stream ends before its HMAC was checked"}},
      {"stream not in whole blocks",
       chain::kVersion,
       [](stored_stream& s) { s.bytes.resize(s.bytes.size() + 8); },
       {"illegal source chunk size"}},
      {"metadata type",
       chain::kVersion,
       [](stored_stream& s) { s.metadata[0] = 1; },
       {"invalid metadata type"}},
      {"metadata version",
       chain::kVersion,
       [](stored_stream& s) { s.metadata[1] = 1; },
       {"invalid metadata version"}},
      {"metadata without its package",
       chain::kVersion,
       [](stored_stream& s) { s.metadata.resize(2 + kDigest); },
       {"invalid metadata size"}},
      {"metadata package",
       chain::kVersion,
       [](stored_stream& s) { s.metadata.back() ^= 1; },
       {"metadata package does not verify"}},
      {"pad length above 15",
       chain::kVersion,
       [&](stored_stream& s) { s.metadata = Rewrapped(s.metadata, {16}); },
       {"illegal pad size"}},
      {"pad length too small",
       chain::kVersion,
       [&](stored_stream& s) {
         // One pad byte now counts as data, so a byte is left over when the compressed stream has
         // ended.
         s.metadata = Rewrapped(s.metadata, {static_cast<uint8_t>(pad - 1)});
       },
       {"data after the compressed stream"}},
      {"pad length too large",
       chain::kVersion,
       [&](stored_stream& s) {
         // The last byte of the compressed stream is now taken for padding and never reaches
         // inflate.
         s.metadata = Rewrapped(s.metadata, {static_cast<uint8_t>(pad + 1)});
       },
       {"compressed stream ends early", "inflate failed"}},
      {"window source size",
       chain::kDelta,
       windows_edited([&](Bytes& w) {
         // 12288 is E0 00 as a varint; the flip makes it E0 01, 12289.
         w[5] ^= 1;  // the last byte of the first window's source size (12288, two bytes)
       }),
       {"window source size does not match"}},
      {"window target size",
       chain::kDelta,
       windows_edited([&](Bytes& w) {
         // 8192 is C0 00; the flip makes it C1 00, 65 * 128 = 8320, above the window size of 8192.
         w[6] ^= 1;  // the first byte of its target size (8192, two bytes): 8320
       }),
       {"window target size exceeds the window size"}},
      {"window length",
       chain::kDelta,
       windows_edited([&](Bytes& w) { w[3] = 0x7F; }),
       {"window length out of bounds"}},
      {"window cut short",
       chain::kDelta,
       windows_edited([&](Bytes& w) { w.resize(w.size() - 1); }),
       {"delta stream ends inside a window"}},
      {"window after the last",
       chain::kDelta,
       windows_edited([&](Bytes& w) {
         // The extra window is an exact copy of the first, so its place after the end is what is
         // wrong with it.
         w.insert(w.end(), windows.begin(),
                  windows.begin() + delta_testing::ReadWindowHeader(windows, 0).length);
       }),
       {"data after the last window"}},
      {"total size",
       chain::kDelta,
       metadata_edited([&](Bytes& m) {
         m[4] ^= 1;  // the low byte of the version's total size (varint from offset 3)
       }),
       {"delta stream ends before the version is complete", "invalid state or illegal metadata"}},
      {"delta metadata type",
       chain::kDelta,
       metadata_edited([&](Bytes& m) { m[0] = 2; }),
       {"invalid metadata type"}},
      {"compound name",
       chain::kCompound,
       [&](stored_stream& s) { s = Store(data, bad_list); },
       {"file name with an invalid element"}},
  };
  const std::string target = (dir_ / "target").string();
  const Bytes old_contents = {'o', 'l', 'd'};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Written anew for each row, so a row that damaged the target cannot affect the next one.
    stream_testing::WriteFile(target, old_contents);
    queue_.paths.clear();
    // Shared with the sink, so it can still be read below, after the chain in `top` has been
    // destroyed at the end of its branch.
    auto record = std::make_shared<collecting_sink::record>();
    std::vector<OutputStream*> sinks;
    if (r.kind == chain::kCompound) {
      // With this base folder, "..\outside" would land at dir_ / "outside", the path checked after
      // the run.
      sinks.push_back(new CompoundFileOutputStream(false, queue_, {}, (dir_ / "base").string()));
    } else {
      sinks.push_back(new FileOutputStream(false, target, false, queue_));
    }
    sinks.push_back(new collecting_sink(record));
    stream_testing::log_capture log;
    bool finished = true;
    if (r.kind == chain::kDelta) {
      // Only a starting value: each delta row's tamper assigns a whole newly stored stream. The
      // version under the delta stays intact.
      stored_stream delta = version;
      r.tamper(delta);
      auto top = Rebuild(version, delta, stream_testing::Sinks(sinks));
      finished = Run(*top);
    } else {
      stored_stream stored = version;
      // Changes the copy, never `version`, which later rows use again. The compound row replaces
      // bytes and metadata together.
      r.tamper(stored);
      auto top = Reader(stored, stream_testing::Sinks(sinks));
      finished = Run(*top);
    }
    EXPECT_FALSE(finished);
    bool logged = false;
    for (const auto& reason : r.reasons) logged = logged || log.contains(reason);
    EXPECT_TRUE(logged) << log.all();
    EXPECT_TRUE(record->aborted);
    EXPECT_FALSE(record->ended);
    EXPECT_EQ(stream_testing::ReadFile(target), old_contents);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outside"));
    // Counts the entries directly in the folder: the target alone, or the target and "base" if the
    // compound sink made it. A temporary file left there by an aborted sink would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              r.kind == chain::kCompound && std::filesystem::exists(dir_ / "base") ? 2 : 1);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
