// vaulder_user_activity: the server's presence record of one user.
//
// Serialized form (class tag 4, versions 4..4), members in this order:
//   1 user name       string
//   2 last login      time (8 bytes)
//   3 last activity   time
//   4 last logout     time
//   5 second text     string (carried, not interpreted)
//   6 number          varint32 (carried, not interpreted)
//   7 status text     string
//   8 online          bool
#ifndef ENGINE_RECORDS_USER_ACTIVITY_H
#define ENGINE_RECORDS_USER_ACTIVITY_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/records/record.h"
#include "engine/serialization/serialized_object.h"

class vaulder_user_activity : public vaulder_serialized_object, public vaulder_record {
 public:
  static constexpr uint32_t kClassTag = 4;
  static constexpr uint32_t kVersion = 4;

  std::unique_ptr<vaulder_user_activity> clone() const;

  uint32_t get_class_tag() const override { return kClassTag; }
  uint32_t get_minimum_version() const override { return kVersion; }
  uint32_t get_current_version() const override { return kVersion; }
  void bufferize(vaulder_serializer& serializer) override;

  std::string user_name;
  std::string status_text;
  bool online = false;
  int64_t last_activity = 0;
  int64_t last_login = 0;
  int64_t last_logout = 0;
  std::string second_text;
  uint32_t number = 0;
};

#endif  // ENGINE_RECORDS_USER_ACTIVITY_H
