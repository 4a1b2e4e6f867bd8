// Receiving a large server answer: BM_Message_Receive decodes a users answer of about 20 MB
// (msg::recv over the bytes the transport has assembled, as the engine client receives the
// users' synchronisation of a large office) into its message object.
//
// Counters: "message_bytes", the answer's size; "peak_bytes", the most heap the decoding held
// at once above what was in use before it (the assembled bytes themselves excluded); and
// "peak_per_message_byte", their ratio, which must stay a small multiple: a received message
// costs a few times its size, not ten. No other program decodes this format; the floor is the
// decoded objects themselves, "object_bytes" (the heap the decoded message keeps once the
// decoding's own buffers are gone).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "engine/messages/sync_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/peer/peer_office.h"

namespace {

constexpr size_t kAnswerBytes = 20 * 1000 * 1000;

// The serialized users answer: the office's members as another member receives them (no
// secrets), repeated under new names until the answer holds about kAnswerBytes.
const ClearBuffer& users_answer() {
  static const ClearBuffer* made = [] {
    vaulder::test_peer::office_options options;
    options.user_count = 3;
    vaulder::test_peer::office office(options);
    const std::string reader = vaulder::test_peer::office::user_name(0);
    std::vector<std::unique_ptr<vaulder_user>> members;
    for (int32_t i = 1; i < 3; ++i) {
      members.push_back(office.user_for(vaulder::test_peer::office::user_name(i), reader));
    }
    ClearBuffer one;
    vaulder::serialize_object_to_array(*members.front(), one);
    msg_sr_sync_users answer;
    answer.request_id = 7;
    answer.success = true;
    answer.users_complete = true;
    const size_t count = kAnswerBytes / one.GetSize() + 1;
    for (size_t i = 0; i < count; ++i) {
      std::unique_ptr<vaulder_user> copy = members[i % members.size()]->clone();
      char name[32];
      std::snprintf(name, sizeof name, "member%06zu", i);
      copy->set_username(name);
      copy->set_timestamp(static_cast<int64_t>(1000 + i));
      answer.users.push_back(std::move(copy));
    }
    auto* bytes = new ClearBuffer();
    vaulder::serialize_object_to_array(answer, *bytes);
    return bytes;
  }();
  return *made;
}

void BM_Message_Receive(benchmark::State& state) {
  const ClearBuffer& bytes = users_answer();
  int64_t peak = 0;
  int64_t kept = 0;
  for (auto _ : state) {
    const int64_t before = vaulder_bench::allocated_bytes();
    vaulder_bench::reset_peak_allocation();
    std::unique_ptr<vaulder_serialized_object> message;
    if (!msg::recv(bytes.GetData(), bytes.GetSize(), message) || message == nullptr) {
      state.SkipWithError("the answer did not decode");
      break;
    }
    peak = std::max(peak, vaulder_bench::peak_allocated_bytes() - before);
    kept = vaulder_bench::allocated_bytes() - before;
    state.PauseTiming();
    message.reset();
    state.ResumeTiming();
  }
  state.counters["message_bytes"] = static_cast<double>(bytes.GetSize());
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["object_bytes"] = static_cast<double>(kept);
  state.counters["peak_per_message_byte"] =
      static_cast<double>(peak) / static_cast<double>(bytes.GetSize());
}

BENCHMARK(BM_Message_Receive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
