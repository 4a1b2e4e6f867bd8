// The records of an inter-office copy: a folder with one plain file per document version and
// the collection file "documents.dat" that describes the documents.
//
// Serialized forms:
//   VaulderInterOfficeDocument (class tag 0x10015, version 2), members in this order:
//     header (owned VaulderDocument), share list (embedded vaulder_object_share_list),
//     metadata (owned VaulderDocumentMetadata), the sender's private data (owned
//     VaulderDocumentPrivateData), version file names (string list), delta flags (bool
//     list), version metadata (object array of VaulderDocumentVersionMetadata)
//   The three per-version lists have one entry per version, oldest first.
//   VaulderInterOfficeDocuments (class tag 0x10016, version 2): the records as an object
//     array (at most 0x100000)
//
// "documents.dat":
//   offset 0  1 byte   serialization tag 1
//   offset 1  4 bytes  adler32 (initial value 1) of every byte after these four, LE
//   offset 5  rest     the collection: varint 0x10016, varint 2, the record array (element
//                      class tag 0x10015, version 2)
//
// The file comes from another instance or an export folder and a copy job reloads it at
// every session, so what it holds is checked as it is read: a file of 0x7FFFFFFF bytes or
// more, per-version lists of unequal length, a version file name other than
// "%02X\%02X\%08X" (upper-case hex; so never "..", never an absolute path), a header
// without a name or folders and a share list out of order or without a manager make the load
// fail with a log line. The file is replaced whole:
// a temporary file beside it, synced, renamed over it.
//
// Not locked: used on the GUI thread.
#ifndef APP_RECORDS_INTER_OFFICE_DOCUMENTS_H
#define APP_RECORDS_INTER_OFFICE_DOCUMENTS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "engine/records/share_list.h"
#include "engine/serialization/serialized_class.h"
#include "platform/file_system_interface.h"

class VaulderInterOfficeDocument
    : public vaulder::serialized_class<VaulderInterOfficeDocument, 0x10015, 2, 2> {
 public:
  VaulderInterOfficeDocument() = default;
  VaulderInterOfficeDocument(const VaulderInterOfficeDocument&) = delete;
  VaulderInterOfficeDocument& operator=(const VaulderInterOfficeDocument&) = delete;
  ~VaulderInterOfficeDocument() override;

  void bufferize(vaulder_serializer& serializer) override;

  // The file name of the n-th version file of a copy: "%02X\%02X\%08X" of bits 16-23, bits
  // 8-15 and n.
  static std::string MakeVersionFilename(uint32_t n);
  // Whether `name` has that form (upper-case hex digits, two backslashes).
  static bool IsVersionFilename(const std::string& name);

  // Take ownership; a field that already holds an object is a broken invariant.
  void SetDocument(std::unique_ptr<VaulderDocument> header);
  void SetDocumentMetadata(std::unique_ptr<VaulderDocumentMetadata> metadata);
  void SetDocumentPrivateData(std::unique_ptr<VaulderDocumentPrivateData> private_data);
  vaulder_object_share_list& GetShareList() { return share_list_; }

  // The held object, which stays here; an empty field is a broken invariant.
  VaulderDocument& GetDocument() const;
  VaulderDocumentPrivateData& GetDocumentPrivateData() const;
  // The object, leaving the field empty; an empty field is a broken invariant.
  std::unique_ptr<VaulderDocument> TakeDocument();
  std::unique_ptr<VaulderDocumentMetadata> TakeDocumentMetadata();
  std::unique_ptr<VaulderDocumentPrivateData> TakeDocumentPrivateData();

  void AddDocumentVersion(const std::string& filename, bool delta,
                          std::unique_ptr<VaulderDocumentVersionMetadata> metadata);
  int32_t GetDocumentVersionCount() const;
  // Entry i; an index outside the lists is a broken invariant.
  const std::string& GetDocumentVersionFilename(int32_t i) const;
  bool GetDocumentVersionDelta(int32_t i) const;
  // The metadata of entry i, leaving an empty slot (taking it again is a broken invariant);
  // an index outside the list throws std::invalid_argument.
  std::unique_ptr<VaulderDocumentVersionMetadata> TakeDocumentVersion(int32_t i);

 private:
  // The three lists' common length; unequal lengths are a broken invariant.
  size_t checked_count(const char* function) const;

  std::unique_ptr<VaulderDocument> header_;
  vaulder_object_share_list share_list_;
  std::unique_ptr<VaulderDocumentMetadata> metadata_;
  std::unique_ptr<VaulderDocumentPrivateData> private_data_;
  std::vector<std::string> filenames_;
  std::vector<bool> deltas_;
  std::vector<std::unique_ptr<VaulderDocumentVersionMetadata>> version_metadata_;
};

class VaulderInterOfficeDocuments
    : public vaulder::serialized_class<VaulderInterOfficeDocuments, 0x10016, 2, 2> {
 public:
  static constexpr uint64_t kMaximumFileSize = 0x7FFFFFFE;

  VaulderInterOfficeDocuments() = default;
  VaulderInterOfficeDocuments(const VaulderInterOfficeDocuments&) = delete;
  VaulderInterOfficeDocuments& operator=(const VaulderInterOfficeDocuments&) = delete;
  ~VaulderInterOfficeDocuments() override = default;

  void bufferize(vaulder_serializer& serializer) override;

  void Add(std::unique_ptr<VaulderInterOfficeDocument> record) {
    records_.push_back(std::move(record));
  }
  int32_t GetCount() const { return static_cast<int32_t>(records_.size()); }
  // The record at i, which stays here; an index outside the list is a broken invariant.
  VaulderInterOfficeDocument& Get(int32_t i) const;

  // "documents.dat" in `folder` (an empty folder names the working directory's file).
  static std::string GetFilePath(const std::string& folder);
  // Replaces the folder's "documents.dat" with this collection; false (logged) on failure,
  // the previous file then left as it was.
  [[nodiscard]] bool StoreToFile(const std::string& folder,
                                 platform::FileSystem& files = platform::GetLinuxFileSystem());
  // Reads the folder's "documents.dat"; `out` holds the collection on success and is null on
  // failure (logged).
  [[nodiscard]] static bool LoadFromFile(
      const std::string& folder, std::unique_ptr<VaulderInterOfficeDocuments>& out,
      platform::FileSystem& files = platform::GetLinuxFileSystem());

 private:
  std::vector<std::unique_ptr<VaulderInterOfficeDocument>> records_;
};

#endif  // APP_RECORDS_INTER_OFFICE_DOCUMENTS_H
