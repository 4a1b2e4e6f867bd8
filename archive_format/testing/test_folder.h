// A fresh folder per test under $TMPDIR (else /tmp), removed with its files at the end, and
// the small file helpers the archive tests share.
#ifndef ARCHIVE_FORMAT_TESTING_TEST_FOLDER_H
#define ARCHIVE_FORMAT_TESTING_TEST_FOLDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder::archive_testing {

class test_folder {
 public:
  test_folder();
  ~test_folder();
  test_folder(const test_folder&) = delete;
  test_folder& operator=(const test_folder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> read_file(const std::string& path);
bool file_exists(const std::string& path);
// Bytes that compress like text: words from a small list in a fixed pseudo-random order.
std::vector<uint8_t> text_bytes(std::size_t size, uint32_t seed);
// Bytes that do not compress, in a fixed pseudo-random order.
std::vector<uint8_t> noise_bytes(std::size_t size, uint32_t seed);

}  // namespace vaulder::archive_testing

#endif  // ARCHIVE_FORMAT_TESTING_TEST_FOLDER_H
