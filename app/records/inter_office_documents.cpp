/*
 * Holds the documents of a copy in memory and moves the whole collection to and from one file. A
 * record owns its parts through pointers that are filled once, lent out by reference or moved out,
 * and keeps its versions in three parallel lists that AddDocumentVersion grows together. Storing
 * serializes the collection to a buffer and then replaces the file; loading reads the file into a
 * buffer and rebuilds the records, with the bufferize methods checking the content. Content that
 * fails those checks raises a serialization failure, which LoadFromFile turns into false, while a
 * broken rule in the calling code is mostly a fatal error.
 */
#include "app/records/inter_office_documents.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "app/records/record_files.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/serializer.h"

namespace {

constexpr char kFileName[] = "documents.dat";
// Two digits, a backslash, two digits, a backslash and eight digits: 2 + 1 + 2 + 1 + 8 = 14,
// without the closing zero.
constexpr size_t kVersionFilenameLength = 14;  // "XX\XX\XXXXXXXX"

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Guards the fields before they are dereferenced or moved out; the function name passed in tells
// which caller found the field empty.
template <class T>
void Require(const std::unique_ptr<T>& field, const char* function) {
  if (field == nullptr) VAULDER_FATAL_TEXT(function, "empty field");
}

// Refuses to overwrite, so an object already held is not silently destroyed. After a Take method
// has emptied the field, it can be filled again.
template <class T>
void Place(std::unique_ptr<T>& field, std::unique_ptr<T> object, const char* function) {
  if (field != nullptr) VAULDER_FATAL_TEXT(function, "field already set");
  field = std::move(object);
}

}  // namespace

// A destructor's body runs before the members are destroyed, so the strings still exist when
// WipeStrings receives them.
VaulderInterOfficeDocument::~VaulderInterOfficeDocument() { vaulder_app::WipeStrings(filenames_); }

// For n = 0x00012345 the result is 01\23\00012345. The masks hold the first two parts to two
// digits and a 32-bit n needs at most eight, so the text exactly fills the buffer. The last part
// carries all of n, so different numbers give different names.
std::string VaulderInterOfficeDocument::MakeVersionFilename(uint32_t n) {
  char text[kVersionFilenameLength + 1];
  std::snprintf(text, sizeof text, "%02X\\%02X\\%08X", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n);
  return text;
}

// The exact length is tested first, which fixes where the backslashes must be: positions 2 and 5.
// Every other position must be a digit or an upper-case letter A to F, so lower-case hex is
// refused.
bool VaulderInterOfficeDocument::IsVersionFilename(const std::string& name) {
  if (name.size() != kVersionFilenameLength) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool separator = i == 2 || i == 5;
    if (separator ? name[i] != '\\' : !IsUpperHex(name[i])) return false;
  }
  return true;
}

// Entry i of each list describes the same version, so an index checked against one list is good
// for the others only while the lengths agree. The accessors call this before they rely on an
// index.
size_t VaulderInterOfficeDocument::checked_count(const char* function) const {
  if (filenames_.size() != deltas_.size() || filenames_.size() != version_metadata_.size()) {
    VAULDER_FATAL_TEXT(function, "version lists of unequal length");
  }
  return filenames_.size();
}

// The same calls serve storing and reading, so their order is the stored format and cannot change
// without breaking existing files.
void VaulderInterOfficeDocument::bufferize(vaulder_serializer& s) {
  static constexpr char kFunction[] = "VaulderInterOfficeDocument::bufferize";
  // Unequal lists are caught before any byte is written, because a reader would refuse the record.
  if (s.is_storing()) checked_count(kFunction);
  s.bufferize(header_);
  s.bufferize(share_list_);
  s.bufferize(metadata_);
  s.bufferize(private_data_);
  s.bufferize(filenames_);
  s.bufferize(deltas_);
  s.bufferize(version_metadata_);
  if (s.is_storing()) return;
  // What another instance or an export folder wrote: a record its readers cannot use fails
  // the read instead of stopping every session that reloads the copy.
  const char* refusal = nullptr;
  // The length check has to come first: the loop below runs over filenames_ but also indexes
  // version_metadata_ with the same i.
  if (filenames_.size() != deltas_.size() || filenames_.size() != version_metadata_.size()) {
    refusal = "version lists of unequal length";
  } else if (header_->GetLeadingString().empty()) {
    refusal = "document without a name";
  } else if (header_->GetPathFolders().empty()) {
    refusal = "document without folders";
  } else if (!share_list_.check_received()) {
    // Lookups and edits of the receiving side rely on the order a list made here has.
    refusal = "invalid share list";
  }
  // Skipped when a refusal is already set, and ended by the first bad version. If a version fails
  // both tests, the message about its metadata is the one reported.
  for (size_t i = 0; refusal == nullptr && i < filenames_.size(); ++i) {
    if (!IsVersionFilename(filenames_[i])) refusal = "invalid version file name";
    if (version_metadata_[i] == nullptr) refusal = "version without metadata";
  }
  if (refusal != nullptr) {
    vaulder::throw_serialization_failure((std::string(kFunction) + ": " + refusal).c_str());
  }
}

void VaulderInterOfficeDocument::SetDocument(std::unique_ptr<VaulderDocument> header) {
  Place(header_, std::move(header), "VaulderInterOfficeDocument::SetDocument");
}

void VaulderInterOfficeDocument::SetDocumentMetadata(
    std::unique_ptr<VaulderDocumentMetadata> metadata) {
  Place(metadata_, std::move(metadata), "VaulderInterOfficeDocument::SetDocumentMetadata");
}

void VaulderInterOfficeDocument::SetDocumentPrivateData(
    std::unique_ptr<VaulderDocumentPrivateData> private_data) {
  Place(private_data_, std::move(private_data),
        "VaulderInterOfficeDocument::SetDocumentPrivateData");
}

// The method is const, yet the caller gets a document it can change, since constness of the record
// does not extend to what its pointer refers to.
VaulderDocument& VaulderInterOfficeDocument::GetDocument() const {
  Require(header_, "VaulderInterOfficeDocument::GetDocument");
  return *header_;
}

VaulderDocumentPrivateData& VaulderInterOfficeDocument::GetDocumentPrivateData() const {
  Require(private_data_, "VaulderInterOfficeDocument::GetDocumentPrivateData");
  return *private_data_;
}

// Moving out leaves the pointer null, so a later GetDocument or a second take stops in Require.
std::unique_ptr<VaulderDocument> VaulderInterOfficeDocument::TakeDocument() {
  Require(header_, "VaulderInterOfficeDocument::TakeDocument");
  return std::move(header_);
}

std::unique_ptr<VaulderDocumentMetadata> VaulderInterOfficeDocument::TakeDocumentMetadata() {
  Require(metadata_, "VaulderInterOfficeDocument::TakeDocumentMetadata");
  return std::move(metadata_);
}

std::unique_ptr<VaulderDocumentPrivateData> VaulderInterOfficeDocument::TakeDocumentPrivateData() {
  Require(private_data_, "VaulderInterOfficeDocument::TakeDocumentPrivateData");
  return std::move(private_data_);
}

void VaulderInterOfficeDocument::AddDocumentVersion(
    const std::string& filename, bool delta,
    std::unique_ptr<VaulderDocumentVersionMetadata> metadata) {
  // Checked before the lists grow, so a mismatch is reported where it is found and not carried on
  // into the new entry.
  checked_count("VaulderInterOfficeDocument::AddDocumentVersion");
  filenames_.push_back(filename);
  deltas_.push_back(delta);
  version_metadata_.push_back(std::move(metadata));
}

int32_t VaulderInterOfficeDocument::GetDocumentVersionCount() const {
  return static_cast<int32_t>(checked_count("VaulderInterOfficeDocument::GetDocumentVersionCount"));
}

const std::string& VaulderInterOfficeDocument::GetDocumentVersionFilename(int32_t i) const {
  static constexpr char kFunction[] = "VaulderInterOfficeDocument::GetDocumentVersionFilename";
  // A negative index is ruled out before the cast to an unsigned type, and checked_count then
  // tests the lists while supplying the limit.
  if (i < 0 || static_cast<size_t>(i) >= checked_count(kFunction)) {
    VAULDER_FATAL_TEXT(kFunction, "index outside the versions");
  }
  return filenames_[static_cast<size_t>(i)];
}

// Returned by value, because std::vector<bool> packs its flags and has no bool object to refer to.
bool VaulderInterOfficeDocument::GetDocumentVersionDelta(int32_t i) const {
  static constexpr char kFunction[] = "VaulderInterOfficeDocument::GetDocumentVersionDelta";
  if (i < 0 || static_cast<size_t>(i) >= checked_count(kFunction)) {
    VAULDER_FATAL_TEXT(kFunction, "index outside the versions");
  }
  return deltas_[static_cast<size_t>(i)];
}

// Empties the slot but does not remove it, so the other versions keep their indexes and the lists
// stay equally long. A caller can therefore take the versions in any order.
std::unique_ptr<VaulderDocumentVersionMetadata> VaulderInterOfficeDocument::TakeDocumentVersion(
    int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= version_metadata_.size()) {
    throw std::invalid_argument("VaulderInterOfficeDocument::TakeDocumentVersion");
  }
  auto& slot = version_metadata_[static_cast<size_t>(i)];
  Require(slot, "VaulderInterOfficeDocument::TakeDocumentVersion");
  return std::move(slot);
}

void VaulderInterOfficeDocuments::bufferize(vaulder_serializer& s) {
  s.bufferize(records_);
  if (s.is_storing()) return;
  // Get dereferences its slot without a null test, so an empty slot has to be refused here.
  // Clearing the list inside the loop is possible only because the throw follows at once and the
  // loop's iterators are not used again.
  for (const auto& record : records_) {
    if (record == nullptr) {
      records_.clear();
      vaulder::throw_serialization_failure("VaulderInterOfficeDocuments::bufferize: empty slot");
    }
  }
}

VaulderInterOfficeDocument& VaulderInterOfficeDocuments::Get(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= records_.size()) {
    VAULDER_FATAL_TEXT("VaulderInterOfficeDocuments::Get", "index outside the records");
  }
  // Relies on the slot being filled: reading refuses empty ones, and whoever calls Add must pass
  // an object.
  return *records_[static_cast<size_t>(i)];
}

// Both "/copies" and "/copies/" give "/copies/documents.dat"; the separator is added only when it
// is not already there.
std::string VaulderInterOfficeDocuments::GetFilePath(const std::string& folder) {
  if (folder.empty()) return kFileName;
  return folder.back() == '/' ? folder + kFileName : folder + "/" + kFileName;
}

bool VaulderInterOfficeDocuments::StoreToFile(const std::string& folder,
                                              platform::FileSystem& files) {
  // The collection is serialized completely in memory first, so a failure while doing so happens
  // before the existing file is touched.
  ClearBuffer bytes;
  vaulder::serialize_object_to_array(*this, bytes);
  return vaulder_app::ReplaceFileWith(GetFilePath(folder), bytes,
                                      "VaulderInterOfficeDocuments::StoreToFile", files);
}

bool VaulderInterOfficeDocuments::LoadFromFile(const std::string& folder,
                                               std::unique_ptr<VaulderInterOfficeDocuments>& out,
                                               platform::FileSystem& files) {
  // Cleared before anything can fail, so each return of false leaves out null, even if the caller
  // passed in an older collection.
  out.reset();
  ClearBuffer bytes;
  if (!vaulder_app::ReadWholeFile(GetFilePath(folder), kMaximumFileSize,
                                  "VaulderInterOfficeDocuments::LoadFromFile", files, bytes)) {
    return false;
  }
  // Declared after bytes and before the serializer, so destruction runs in reverse and the data
  // outlives the objects that read from it.
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.GetData(), bytes.GetSize());
  vaulder_serializer serializer(buffer);
  // Read into a local pointer and handed over only after the whole read has succeeded, so a partly
  // read collection does not reach the caller.
  std::unique_ptr<VaulderInterOfficeDocuments> collection;
  try {
    serializer.deserialize();
    serializer.bufferize(collection);
  } catch (const vaulder_serialization_exception&) {
    return false;
  }
  out = std::move(collection);
  return true;
}
