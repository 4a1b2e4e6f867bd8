// CreateWizParams: the create wizard's choices that apply to every file of an import, a
// backup run or an inter-office copy job. The document state stores them beside each file
// iterator and copy job.
//
// Stored members, in this order (no object header of their own):
//   name                   string (empty: each file's own name)
//   folder path            string array, outermost first
//   status                 string
//   description            string
//   version description    string
//   request read receipt   bool
//   initial share list     embedded vaulder_object_share_list (class tag, version, members)
//   users timestamp        varint64 (the user list's timestamp the share list was read at)
//   keep locked            bool
//   spare option           bool (always false from the wizard; carried as stored)
//   secure delete          bool
// The automatic e-mail notification choice is not stored and reads back as false.
#ifndef APP_RECORDS_CREATE_WIZ_PARAMS_H
#define APP_RECORDS_CREATE_WIZ_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/share_list.h"

class vaulder_serializer;

struct CreateWizParams {
  std::string name;
  std::vector<std::string> folder_path;
  std::string status;
  std::string description;
  std::string version_description;
  bool request_read_receipt = false;
  vaulder_object_share_list share_list;
  int64_t users_timestamp = 0;
  bool keep_locked = false;
  bool spare_option = false;
  bool secure_delete = false;
  bool email_notification = false;

  // Writes or reads the stored members, by the serializer's direction.
  void BufferizeMembers(vaulder_serializer& serializer);
};

#endif  // APP_RECORDS_CREATE_WIZ_PARAMS_H
