// The two result records an engine event can name by its data id: what a request's completion
// hands to the user interface, and what a notification does. The engine client keeps each
// under its data id until the user interface pops it (vaulder_client::pop_request_data,
// vaulder_client::pop_notification_data); whoever fills one documents which fields it uses.
#ifndef ENGINE_CLIENT_CLIENT_RESULT_RECORDS_H
#define ENGINE_CLIENT_CLIENT_RESULT_RECORDS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/serialization/serialized_object.h"

class vaulder_client_request_data {
 public:
  std::string text;
  int32_t number = 0;
  int64_t object_id = 0;  // the transfer drivers' object
  std::vector<int64_t> first_ids;
  int64_t first_value = 0;
  int64_t second_value = 0;
  std::vector<int64_t> second_ids;
  std::vector<int64_t> third_ids;
  std::vector<int64_t> fourth_ids;
  double progress = 0.0;  // upload progress, below 1 until finished
  int32_t flag = 1;
  int64_t third_value = 0;
  int64_t fourth_value = 0;
  // A record the request brought back (key recovery material: the user record).
  std::unique_ptr<vaulder_serialized_object> object;
};

class vaulder_client_notification_data {
 public:
  std::string text;
  std::vector<std::string> texts;
  std::string second_text;
  bool first_flag = false;
  bool second_flag = false;
  bool third_flag = false;
  std::array<int64_t, 4> values{};
  std::vector<int64_t> ids;
  std::vector<uint32_t> numbers;
  bool fourth_flag = false;
  std::unique_ptr<vaulder_serialized_object> object;
  int32_t flag = 1;
  // The synchronisation summary: the object and object private-data timestamps when the
  // synchronisation began, then when it ended. The objects-deleted notification: the third
  // and fourth are the local database's last known ones.
  std::array<int64_t, 4> timestamps{};
};

#endif  // ENGINE_CLIENT_CLIENT_RESULT_RECORDS_H
