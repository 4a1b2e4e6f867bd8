// PrivateDataChanges: the polymorphic base of the user interface's private-data change records
// (one per object of a set-private-data action). The engine never reads them; the base lives
// here so that the action records, which sit beside the user interface's records and may not
// include them, can own a list of them.
#ifndef ENGINE_RECORDS_PRIVATE_DATA_CHANGES_H
#define ENGINE_RECORDS_PRIVATE_DATA_CHANGES_H

#include <memory>
#include <vector>

class PrivateDataChanges {
 public:
  virtual ~PrivateDataChanges() = default;
};

using PrivateDataChangeList = std::vector<std::unique_ptr<PrivateDataChanges>>;

#endif  // ENGINE_RECORDS_PRIVATE_DATA_CHANGES_H
