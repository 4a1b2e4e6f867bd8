/*
 * Checks how sanitize_streaming_settings treats values before the streams use them. A refused
 * value must come back as its default with one log line, while values just inside the accepted
 * range must pass unchanged. The first test drives a table in which each row spoils one field and
 * then compares it with a default-constructed object. Log lines reach it through a global pointer,
 * which has to be set before the capturing sink is installed.
 */
#include "engine/client/streaming_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/log.h"

namespace vaulder {
namespace {

// The capture function receives only the text, so it finds the running test's vector through this
// pointer and dereferences it unchecked.
std::vector<std::string>* g_lines = nullptr;
void capture(const char* line) { g_lines->push_back(line); }

TEST(StreamingSettingsTest, ValuesTheStreamsWouldRefuseTakeTheirDefaultsLogged) {
  const streaming_settings defaults;
  struct bad_case {
    const char* name;
    std::function<void(streaming_settings&)> spoil;
    std::function<bool(const streaming_settings&)> restored;
  };
  // 262145 is 16 * 16384 + 1 and 1000 is 16 * 62 + 8, so neither is a whole number of 16-byte
  // blocks. NaN has its own row because every ordered comparison with it is false, so a plain "too
  // small or too large" test would let it through.
  const std::vector<bad_case> cases = {
      {"zero upload chunk", [](auto& s) { s.upload_chunk_size = 0; },
       [&](const auto& s) { return s.upload_chunk_size == defaults.upload_chunk_size; }},
      {"upload chunk not a block multiple", [](auto& s) { s.upload_chunk_size = 262145; },
       [&](const auto& s) { return s.upload_chunk_size == defaults.upload_chunk_size; }},
      {"read chunk not a block multiple", [](auto& s) { s.read_chunk_size = 1000; },
       [&](const auto& s) { return s.read_chunk_size == defaults.read_chunk_size; }},
      {"odd window", [](auto& s) { s.delta_window = 131071; },
       [&](const auto& s) { return s.delta_window == defaults.delta_window; }},
      {"zero window", [](auto& s) { s.delta_window = 0; },
       [&](const auto& s) { return s.delta_window == defaults.delta_window; }},
      {"factor 0", [](auto& s) { s.delta_factor = 0.0; },
       [&](const auto& s) { return s.delta_factor == defaults.delta_factor; }},
      {"factor 1", [](auto& s) { s.delta_factor = 1.0; },
       [&](const auto& s) { return s.delta_factor == defaults.delta_factor; }},
      {"factor NaN", [](auto& s) { s.delta_factor = std::nan(""); },
       [&](const auto& s) { return s.delta_factor == defaults.delta_factor; }},
      {"zero history", [](auto& s) { s.delta_history_count = 0; },
       [&](const auto& s) { return s.delta_history_count == defaults.delta_history_count; }},
      {"zero minimum match", [](auto& s) { s.delta_minimum_match = 0; },
       [&](const auto& s) { return s.delta_minimum_match == defaults.delta_minimum_match; }},
      {"negative memory limit", [](auto& s) { s.upload_memory_limit = -1; },
       [&](const auto& s) { return s.upload_memory_limit == defaults.upload_memory_limit; }},
      {"zero request limit", [](auto& s) { s.download_request_byte_limit = 0; },
       [&](const auto& s) {
         return s.download_request_byte_limit == defaults.download_request_byte_limit;
       }},
      {"zero reconstruction limit", [](auto& s) { s.reconstruction_memory_limit = 0; },
       [&](const auto& s) {
         return s.reconstruction_memory_limit == defaults.reconstruction_memory_limit;
       }},
  };
  std::vector<std::string> lines;
  g_lines = &lines;
  const LogSink previous = GetLogSink();
  SetLogSink(capture);
  for (const bad_case& c : cases) {
    // Emptied per case, so that the count below belongs to this case alone.
    lines.clear();
    streaming_settings settings;
    c.spoil(settings);
    sanitize_streaming_settings(settings);
    EXPECT_TRUE(c.restored(settings)) << c.name;
    // An ASSERT, because the next line reads lines[0]. Exactly one line also shows that the
    // unspoiled fields raised no complaint.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].find("vaulder_client::get_streaming_settings: invalid "), std::string::npos);
  }
  SetLogSink(previous);
}

TEST(StreamingSettingsTest, AcceptedValuesStay) {
  streaming_settings settings;
  settings.upload_chunk_size = 16;
  // Lies strictly between 0 and 1, the two factors the table above shows refused.
  settings.delta_factor = 0.01;
  // The smallest positive even window; 0 and odd values are refused.
  settings.delta_window = 2;
  settings.read_chunk_size = 1 << 20;
  settings.upload_memory_limit = 1;
  const streaming_settings before = settings;
  sanitize_streaming_settings(settings);
  EXPECT_EQ(settings.upload_chunk_size, before.upload_chunk_size);
  // Exact floating-point equality is right here, since an accepted value must not be recomputed.
  EXPECT_EQ(settings.delta_factor, before.delta_factor);
  EXPECT_EQ(settings.delta_window, before.delta_window);
  EXPECT_EQ(settings.read_chunk_size, before.read_chunk_size);
  EXPECT_EQ(settings.upload_memory_limit, before.upload_memory_limit);
}

}  // namespace
}  // namespace vaulder
