// The action group of one document command. Every action a user command queues carries one
// group id, so that a failure drops the rest of them. A routine given group 0 takes a new id
// (the central interface's counter, never 0) and owns the group: once its actions are queued
// it posts the pump itself. A routine given a group queues into it and leaves the pump to its
// caller. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_ACTION_GROUP_H
#define APP_DOCUMENTS_DOC_ACTION_GROUP_H

#include <cstdint>

#include "app/documents/doc_action_seams.h"

namespace vaulder_app {

class DocActionGroup {
 public:
  DocActionGroup(DocumentActions& actions, int32_t given)
      : actions_(actions),
        owned_(given == 0),
        id_(given == 0 ? actions.NewActionGroupId() : given) {}
  DocActionGroup(const DocActionGroup&) = delete;
  DocActionGroup& operator=(const DocActionGroup&) = delete;

  int32_t id() const { return id_; }
  bool owned() const { return owned_; }
  // Posts the pump when this routine owns the group and queued something; returns `queued`.
  bool Finish(bool queued) {
    if (owned_ && queued) actions_.PostPumpActions();
    return queued;
  }
  // Drops every queued action of the group (the caller's earlier ones too).
  void Drop() { actions_.RemoveGroup(id_); }

 private:
  DocumentActions& actions_;
  bool owned_;
  int32_t id_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_ACTION_GROUP_H
