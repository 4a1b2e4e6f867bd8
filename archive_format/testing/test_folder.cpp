/*
 * Ties a uniquely named directory to an object's lifetime and supplies the bytes and file
 * operations used around it. The constructor stores the path that the destructor later deletes
 * recursively, so whatever was put below it goes too. Failing to create the directory, write a
 * file or open one throws, while clean-up and the existence check drop their errors. The two
 * generators depend only on size and seed, so equal arguments give equal bytes.
 */
#include "archive_format/testing/test_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vaulder::archive_testing {

test_folder::test_folder() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vaulder-archive-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer,
  // and the pattern is a usable path only after it succeeds.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

test_folder::~test_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> test_folder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets a result be compared with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::vector<uint8_t> text_bytes(std::size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the ",    "archive ", "holds ", "documents ", "of ",     "an ",      "office ",
      "and ",    "every ",   "file ",  "is ",        "sealed ", "with ",    "a ",
      "phrase ", "that ",    "only ",  "its ",       "owner ",  "knows.\n", "Minutes ",
      "report ", "budget ",  "draft ", "final ",     "2026 ",   "page ",    "section "};
  std::mt19937 random(seed);
  std::vector<uint8_t> out;
  // The longest word has 10 bytes, so the loop overshoots by at most 9 before the cut to size, and
  // 16 spare bytes avoid a reallocation.
  out.reserve(size + 16);
  while (out.size() < size) {
    const char* word = words[random() % (sizeof words / sizeof words[0])];
    while (*word != '\0') out.push_back(static_cast<uint8_t>(*word++));
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> noise_bytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(random() >> 24);
  return out;
}

}  // namespace vaulder::archive_testing
