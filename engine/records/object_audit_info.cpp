/*
 * Copies one audit into a plain summary that keeps its own values, with the signature included
 * only when the caller asks.
 */
#include "engine/records/object_audit_info.h"

vaulder_object_audit_info::vaulder_object_audit_info(const vaulder_object_audit& audit,
                                                     bool copy_signature)
    : share_list_change(audit.get_share_list_change()) {
  audit.get_info(&action, &action_text, &user_name, &time, &version_text);
  if (copy_signature) signature = audit.get_signature();
}
