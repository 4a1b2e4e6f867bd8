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
#include "engine/serialization/serialized_class.h"

class vaulder_user_activity : public vaulder::serialized_class<vaulder_user_activity, 4, 4, 4>,
                              public vaulder_record {
 public:
  std::unique_ptr<vaulder_user_activity> clone() const;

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
