// vaulder_object_audit_info: what an object summary shows of one audit. A plain in-memory
// class, never serialized.
#ifndef ENGINE_RECORDS_OBJECT_AUDIT_INFO_H
#define ENGINE_RECORDS_OBJECT_AUDIT_INFO_H

#include <cstdint>
#include <string>

#include "engine/objects/digital_signature.h"
#include "engine/records/object_audit.h"
#include "engine/records/share_list_change.h"

class vaulder_object_audit_info {
 public:
  vaulder_object_audit_info() = default;
  // The audit's fields (vaulder_object_audit::get_info) and a copy of its share-list change;
  // with `copy_signature` also a copy of its signature, else the signature stays not set.
  vaulder_object_audit_info(const vaulder_object_audit& audit, bool copy_signature);
  virtual ~vaulder_object_audit_info() = default;

  int32_t action = 0;
  std::string action_text;
  std::string user_name;  // the audit's signer
  int64_t time = 0;
  std::string version_text;  // the version id in decimal, empty for -1
  vaulder_object_share_list_change share_list_change;
  vaulder_digital_signature signature;
};

#endif  // ENGINE_RECORDS_OBJECT_AUDIT_INFO_H
