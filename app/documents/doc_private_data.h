// The member's private data of documents as the documents area changes it: read marks, flags
// and read receipts become one set-private-data action each (change records in step with the
// action's ids), and when the request maker is about to send such an action each change is
// merged into the document's current private data (`ApplyPrivateDataChanges`).
//
// Works on the area's `CDocInterface`, the action queue, the engine port's users role and,
// for receipts, the message area's receipt sender. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_PRIVATE_DATA_H
#define APP_DOCUMENTS_DOC_PRIVATE_DATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/fixed_filters.h"

class QWidget;

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocumentActions;
class DocumentFilters;
class DocumentReceipts;
class UsersKeysPort;

// The mark-as-read selector: which unseen items a read mark covers.
enum ReadSelector : int32_t {
  kReadVersion = 0x1,
  kReadNotes = 0x2,
  kReadTasks = 0x4,
  kReadShareList = 0x8,
  kReadAll = -1,
};

class DocPrivateData {
 public:
  // None is owned; all outlive this object.
  DocPrivateData(CDocInterface& docs, DocumentActions& actions, UsersKeysPort& users)
      : docs_(docs), actions_(actions), users_(users) {}

  // "Mark A&ll as Read": all unread documents (filter 111) or the rows the list shows (`rows`,
  // in row order), after the question; false when nothing was queued.
  bool MarkAsReadAll(QWidget* parent, DocumentFilters& filters, const std::vector<uint64_t>& rows,
                     int32_t group_id);

  // The flag prompt over the documents' common flag; one action setting the answer on every
  // document. Read-only (with the explanation when nothing can be shown) unless online.
  bool FlagDocuments(QWidget* parent, const std::vector<uint64_t>& ids, int32_t group_id);

  // Read receipts for the versions up to each viewed one that ask this user for one, made by
  // another enabled member with a usable key: one message per version to its creator, then one
  // action recording the receipts. `viewed` is in step with `ids`. False when none is owed,
  // the user declined, or the message area sent nothing (the group's actions are dropped).
  bool SendReceipts(QWidget* parent, DocumentReceipts& receipts, const std::vector<uint64_t>& ids,
                    const std::vector<int32_t>& viewed, bool ask, int32_t key_signing,
                    int32_t group_id);

  // Merges each change record of a set-private-data action into the document's stored
  // private data and puts the merged objects, in the order of the ids, into the action's
  // payload; documents gone meanwhile leave the action's ids. True when any was merged.
  bool ApplyPrivateDataChanges(Action& action);

  // One action marking what `selector` names as seen, for the documents with anything unseen;
  // false (nothing queued) when none has, or after the message when one no longer exists.
  bool MarkAsRead(QWidget* parent, const std::vector<uint64_t>& ids, int32_t selector,
                  int32_t group_id);
  bool MarkDocumentAsRead(QWidget* parent, uint64_t id, int32_t selector, int32_t group_id) {
    return MarkAsRead(parent, {id}, selector, group_id);
  }

 private:
  CDocInterface& docs_;
  DocumentActions& actions_;
  UsersKeysPort& users_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_PRIVATE_DATA_H
