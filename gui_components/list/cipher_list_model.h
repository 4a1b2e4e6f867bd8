// The rows of a cipher list: a table model that owns every cell, masked in memory.
//
// Storage: one block of slots, row-major; each row is its row record followed by one cell per
// column. A row record holds the 64-bit user value (an object id, 0 = none) and the row flags;
// a cell holds its image index (-1 = none) and eight value bytes: a pointer to a text block
// (one length byte 0..255, then that many masked bytes; null = empty) for the text kinds, the
// masked 64-bit value for dates, sizes and integers, the two masked floats of a progress cell.
// Every value byte and text byte is XOR-ed with the list's mask byte, a non-zero byte from
// the system random source, and unmasked only into local copies.
//
// Changes are not shown as they are made: setters only note which rows changed and whether a
// re-sort is due; Redisplay() then re-sorts, or reports the one changed row, or all rows. The
// model's row order is the displayed order (sorting moves the rows themselves), so row indexes
// are display positions and selections follow their rows through persistent indexes.
//
// Indexes, kinds and call order are checked; a bad one is a broken invariant (fatal stop
// naming the CCipherListCtrl operation). GUI thread only.
#ifndef GUI_COMPONENTS_LIST_CIPHER_LIST_MODEL_H
#define GUI_COMPONENTS_LIST_CIPHER_LIST_MODEL_H

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui_components/list/list_column.h"
#include "platform/clock.h"
#include "platform/system_random.h"

namespace vaulder_gui {

class CipherListModel final : public QAbstractTableModel {
 public:
  // Roles beyond Qt's for the delegate and the view.
  enum Role {
    kKindRole = Qt::UserRole + 1,  // int: the column's kind
    kProgressRole,                 // QPointF(first, second) of a progress cell
    kBoldRole,                     // bool: the row is bold
    kImageIndexRole,               // int: the cell's image index
  };
  // The several-rows changed mark.
  static constexpr int32_t kSeveralRows = 0x7FFFFFFF;
  static constexpr size_t kMaxTextBytes = 255;

  using OnDemandCallback = std::function<void(int64_t user_value)>;
  using IconLookup = std::function<QIcon(int32_t image_index)>;

  explicit CipherListModel(platform::RandomSource& random = platform::SystemRandom(),
                           platform::Clock& clock = platform::SystemClock(),
                           QObject* parent = nullptr);
  ~CipherListModel() override;

  // Columns, once. first_sort_column -1 sorts by the tie-break column.
  void InitColumns(int32_t tie_break_column, const std::vector<ColumnDescription>& columns,
                   int32_t first_sort_column, bool ascending);
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  ColumnKind Kind(int32_t column) const;
  const ColumnDescription& Column(int32_t column) const;

  void InitRows(int32_t count);
  int32_t AddRow();
  void DeleteRow(int32_t row);
  int32_t RowCount() const { return rows_; }

  void SetRowUserData(int32_t row, int64_t value);
  int64_t GetRowUserData(int32_t row) const;
  // The last row holding `value` (0 never matches), or -1.
  int32_t FindRowByUserData(int64_t value);
  void SetRowBold(int32_t row, bool bold, bool filling);
  bool GetRowBold(int32_t row) const;
  void SetRowOnDemand(int32_t row);
  // Runs for a row marked on demand the first time its cells are needed; it fills the row
  // with filling setters and must not add, delete or sort rows.
  void SetOnDemandCallback(OnDemandCallback callback) { on_demand_ = std::move(callback); }
  void SetIconLookup(IconLookup lookup) { icons_ = std::move(lookup); }

  // `filling` is true while filling rows right after InitRows (which already asked for a full
  // sort): nothing is marked for redisplay.
  void SetText(int32_t row, int32_t column, std::string_view utf8, bool filling);
  void SetDate(int32_t row, int32_t column, int64_t time, bool filling);
  void SetSize(int32_t row, int32_t column, int64_t size, bool filling);
  void SetProgress(int32_t row, int32_t column, double first, double second, bool filling);
  void SetImage(int32_t row, int32_t column, int32_t image, bool filling);
  void SetInteger(int32_t row, int32_t column, int64_t value, bool filling);

  std::string GetItemText(int32_t row, int32_t column) const;
  int64_t GetItemDate(int32_t row, int32_t column) const;
  int64_t GetItemSize(int32_t row, int32_t column) const;
  std::pair<double, double> GetItemProgress(int32_t row, int32_t column) const;
  int32_t GetItemImage(int32_t row, int32_t column) const;
  int64_t GetItemInteger(int32_t row, int32_t column) const;
  // The cell as the list shows it.
  std::string DisplayText(int32_t row, int32_t column) const;

  // Sorts the rows (by the column, then the tie-break column ascending, then the user
  // value), keeping selections and the current row on their rows through persistent indexes.
  void Sort(int32_t column, bool ascending);
  // Re-sorts when due, else reports the changed rows (dataChanged); then nothing is marked.
  void Redisplay();
  int32_t SortColumn() const { return sort_column_; }
  bool Ascending() const { return ascending_; }
  int32_t TieBreakColumn() const { return tie_break_column_; }
  bool ResortNeeded() const { return resort_needed_; }
  int32_t ChangedRowMark() const { return changed_row_; }
  // Runs the on-demand callback of a row still marked on demand, and clears the mark.
  void LoadRow(int32_t row) const;

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  friend class CipherListModelStoragePeer;

  struct RowRecord {
    int64_t user_value;
    uint32_t flags;
  };
  struct Cell {
    int32_t image;
    uint8_t value[8];
  };
  union Slot {
    RowRecord row;
    Cell cell;
  };
  enum RowFlags : uint32_t { kOnDemand = 1, kBold = 2 };

  Slot& RowSlot(int32_t row) { return table_[static_cast<size_t>(row) * Stride()]; }
  const Slot& RowSlot(int32_t row) const { return table_[static_cast<size_t>(row) * Stride()]; }
  Cell& CellAt(int32_t row, int32_t column) { return (&RowSlot(row) + 1 + column)->cell; }
  const Cell& CellAt(int32_t row, int32_t column) const {
    return (&RowSlot(row) + 1 + column)->cell;
  }
  // Zeroes a table before its storage goes (an empty one has none).
  static void WipeTable(std::vector<Slot>& table);
  size_t Stride() const { return columns_.size() + 1; }
  void InitRowSlots(Slot* row);
  void FreeRowTexts(Slot* row);
  void CheckCell(const char* operation, int32_t row, int32_t column) const;
  void CheckKind(const char* operation, int32_t column, ColumnKind a, ColumnKind b) const;
  int64_t LoadMasked64(const Cell& cell) const;
  void StoreMasked64(Cell& cell, int64_t value) const;
  void SetValue64(int32_t row, int32_t column, int64_t value, bool filling);
  void MarkChanged(int32_t row, bool differs, int32_t column, bool filling);
  static uint8_t* TextBlock(const Cell& cell);
  std::string UnmaskText(const Cell& cell) const;

  platform::Clock& clock_;
  uint8_t mask_ = 0;
  std::vector<ColumnDescription> columns_;
  int32_t sort_column_ = 0;
  int32_t tie_break_column_ = 0;
  bool ascending_ = true;
  bool resort_needed_ = false;
  int32_t changed_row_ = -1;
  int32_t rows_ = 0;
  std::vector<Slot> table_;
  bool id_map_stale_ = true;
  std::unordered_map<int64_t, int32_t> id_map_;  // user value to row; the last row wins
  mutable OnDemandCallback on_demand_;
  IconLookup icons_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_CIPHER_LIST_MODEL_H
