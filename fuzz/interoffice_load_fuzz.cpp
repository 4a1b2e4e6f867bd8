// Reads arbitrary bytes as the "documents.dat" of an inter-office copy, which another
// instance or an export folder wrote: as given (so the envelope checks run) and with the
// checksum set right (so the records are read). A load either fails or gives a collection
// its readers can use (every version list of one length, version file names of the copy's
// form, every header named and placed in folders, every share list in order with a
// manager); that collection stores, loads back and stores the same bytes again.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/records/inter_office_documents.h"
#include "fuzz_target.h"
#include "platform/testing/fake_file_system.h"

namespace {

constexpr char kFolder[] = "/copy";
constexpr char kFile[] = "/copy/documents.dat";

void check_usable(const VaulderInterOfficeDocuments& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i) {
    VaulderInterOfficeDocument& record = collection.Get(i);
    const VaulderDocument& header = record.GetDocument();
    if (header.GetLeadingString().empty() || header.GetPathFolders().empty() ||
        !record.GetShareList().check_received()) {
      std::abort();
    }
    for (int32_t k = 0; k < record.GetDocumentVersionCount(); ++k) {
      if (!VaulderInterOfficeDocument::IsVersionFilename(record.GetDocumentVersionFilename(k))) {
        std::abort();
      }
    }
  }
}

void load(const uint8_t* data, size_t size) {
  platform::testing::FakeFileSystem files;
  if (!files.CreateDirectory(kFolder)) std::abort();
  files.SetContents(kFile, std::vector<uint8_t>(data, data + size));
  std::unique_ptr<VaulderInterOfficeDocuments> loaded;
  if (!VaulderInterOfficeDocuments::LoadFromFile(kFolder, loaded, files)) {
    if (loaded != nullptr) std::abort();
    return;
  }
  if (loaded == nullptr) std::abort();
  check_usable(*loaded);
  if (!loaded->StoreToFile(kFolder, files)) std::abort();
  const std::vector<uint8_t> stored = files.Contents(kFile);
  std::unique_ptr<VaulderInterOfficeDocuments> again;
  if (!VaulderInterOfficeDocuments::LoadFromFile(kFolder, again, files)) std::abort();
  if (!again->StoreToFile(kFolder, files) || files.Contents(kFile) != stored) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load(data, size);
  if (size < 5) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  fixed[0] = 1;
  const uLong sum = adler32(1, fixed.data() + 5, static_cast<uInt>(size - 5));
  for (int i = 0; i < 4; ++i) fixed[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
  load(fixed.data(), fixed.size());
  return 0;
}
