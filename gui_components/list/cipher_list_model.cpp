/*
 * Stores a list's columns and cells behind a Qt table model. Each row is a run of slots in one
 * flat table: a row record first, then one cell per column. Texts and numbers are kept XORed with
 * a random byte and are wiped when freed, so they do not lie in memory as plain values.
 * InitColumns must come first, then InitRows or AddRow, then the setters. A setter called without
 * filling also records which row changed and whether the sort order may be out of date. Wrong
 * indexes, kinds or call order end in a fatal error.
 */
#include "gui_components/list/cipher_list_model.h"

#include <string.h>

#include "engine/base/fatal_error.h"
#include "engine/base/number_format.h"
#include "gui_components/list/list_cell_format.h"

namespace vaulder_gui {
namespace {

// Decides how a cell's value bytes are read: for these kinds they hold a pointer to a heap block
// owned by the cell, for the others the masked value itself. Mixing the two up would free a number
// as if it were a pointer.
bool IsTextKind(ColumnKind kind) {
  return kind == ColumnKind::kText || kind == ColumnKind::kSubject;
}

}  // namespace

CipherListModel::CipherListModel(platform::RandomSource& random, platform::Clock& clock,
                                 QObject* parent)
    : QAbstractTableModel(parent), clock_(clock) {
  // A mask of 0 would leave every value unchanged, since x ^ 0 is x, so another byte is drawn
  // until it is not 0.
  while (mask_ == 0) {
    if (!random.Fill(&mask_, 1))
      VAULDER_FATAL_TEXT("CCipherListCtrl::CCipherListCtrl", "no random mask");
  }
}

// explicit_bzero is used because a plain memset just before memory is released may be optimised
// away. The vector keeps its size; only the contents are cleared.
void CipherListModel::WipeTable(std::vector<Slot>& table) {
  if (!table.empty()) explicit_bzero(table.data(), table.size() * sizeof(Slot));
}

// The texts go first: wiping the table erases the only pointers to their blocks.
CipherListModel::~CipherListModel() {
  for (int32_t r = 0; r < rows_; ++r) FreeRowTexts(&RowSlot(r));
  WipeTable(table_);
}

ColumnKind CipherListModel::Kind(int32_t column) const { return Column(column).kind; }

const ColumnDescription& CipherListModel::Column(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) VAULDER_FATAL("CCipherListCtrl::GetColumn");
  return columns_[static_cast<size_t>(column)];
}

void CipherListModel::InitColumns(int32_t tie_break_column,
                                  const std::vector<ColumnDescription>& columns,
                                  int32_t first_sort_column, bool ascending) {
  const auto count = static_cast<int32_t>(columns.size());
  // Columns can be set only once per model. With three columns, the tie-break column may be 0 to 2
  // and the first sort column -1 to 2.
  if (!columns_.empty() || count <= 0 || tie_break_column < 0 || tie_break_column >= count ||
      first_sort_column < -1 || first_sort_column >= count) {
    VAULDER_FATAL("CCipherListCtrl::InitColumns");
  }
  for (const auto& c : columns) {
    if (!IsValidColumnKind(static_cast<int32_t>(c.kind)))
      VAULDER_FATAL("CCipherListCtrl::InitColumns");
  }
  beginResetModel();
  columns_ = columns;
  for (auto& c : columns_) {
    // Only the model's own copy loses the title; the caller's vector is left as it was.
    if (c.kind == ColumnKind::kImage) c.title.clear();
  }
  tie_break_column_ = tie_break_column;
  // -1 means no sort column of its own, so the list starts out sorted by the tie-break column.
  sort_column_ = first_sort_column == -1 ? tie_break_column : first_sort_column;
  ascending_ = ascending;
  endResetModel();
}

// Brings a row to its empty state: user value 0, no flags, no images, null text pointers and zero
// numbers. It frees nothing, so it must not be run on a row that still owns texts.
void CipherListModel::InitRowSlots(Slot* row) {
  row->row = RowRecord{0, 0};
  for (size_t c = 0; c < columns_.size(); ++c) {
    Cell& cell = row[1 + c].cell;
    cell.image = -1;
    if (IsTextKind(columns_[c].kind)) {
      memset(cell.value, 0, sizeof cell.value);
    } else {
      // A masked zero: every value byte holds the mask.
      memset(cell.value, mask_, sizeof cell.value);
    }
  }
}

// The first byte of a block is its text length, so 1 + length bytes are wiped. The pointer is then
// set to null, so a second call finds nothing to free.
void CipherListModel::FreeRowTexts(Slot* row) {
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (!IsTextKind(columns_[c].kind)) continue;
    Cell& cell = row[1 + c].cell;
    if (uint8_t* block = TextBlock(cell)) {
      explicit_bzero(block, 1u + block[0]);
      delete[] block;
    }
    memset(cell.value, 0, sizeof cell.value);
  }
}

void CipherListModel::InitRows(int32_t count) {
  if (columns_.empty() || count < 0) VAULDER_FATAL("CCipherListCtrl::InitRows");
  beginResetModel();
  resort_needed_ = true;
  changed_row_ = -1;
  // Runs while rows_ and the table still describe the old rows, whose blocks would leak once the
  // table is replaced.
  for (int32_t r = 0; r < rows_; ++r) FreeRowTexts(&RowSlot(r));
  WipeTable(table_);
  table_.assign(static_cast<size_t>(count) * Stride(), Slot{});
  rows_ = count;
  // All-zero slots are not yet valid numbers: with a mask of 0x5A, eight zero bytes would read
  // back as 0x5A5A5A5A5A5A5A5A instead of 0.
  for (int32_t r = 0; r < rows_; ++r) InitRowSlots(&RowSlot(r));
  id_map_stale_ = true;
  endResetModel();
}

// Appends an empty row and returns its index. The user value map stays valid, because the new row
// holds 0 and the map leaves out zeros.
int32_t CipherListModel::AddRow() {
  if (columns_.empty()) VAULDER_FATAL("CCipherListCtrl::AddRow");
  beginInsertRows(QModelIndex(), rows_, rows_);
  // Growing may move the whole table, so no reference to a slot may be kept across this call.
  table_.resize(table_.size() + Stride());
  InitRowSlots(&RowSlot(rows_));
  ++rows_;
  resort_needed_ = true;
  endInsertRows();
  return rows_ - 1;
}

void CipherListModel::DeleteRow(int32_t row) {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::DeleteRow");
  beginRemoveRows(QModelIndex(), row, row);
  FreeRowTexts(&RowSlot(row));
  const auto first = table_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * Stride());
  // Closes the gap by moving all later rows up one place, including their text pointers. With rows
  // A, B, C and B deleted, the table briefly holds A, C, C.
  std::move(first + static_cast<ptrdiff_t>(Stride()), table_.end(), first);
  // The last row is now either a leftover copy or the deleted row itself. It is wiped but its
  // texts are not freed, since those blocks belong to the row one place up or are already gone.
  explicit_bzero(&table_[table_.size() - Stride()], Stride() * sizeof(Slot));
  table_.resize(table_.size() - Stride());
  --rows_;
  // Every row behind the deleted one has a new index, so the map's entries no longer fit.
  id_map_stale_ = true;
  changed_row_ = kSeveralRows;
  endRemoveRows();
}

void CipherListModel::SetRowUserData(int32_t row, int64_t value) {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::SetRowUserData");
  int64_t& user_value = RowSlot(row).row.user_value;
  const int64_t old = user_value;
  user_value = value;
  // A stale map is rebuilt in full by the next look-up, so there is nothing to keep up to date
  // here.
  if (id_map_stale_ || old == value) return;
  // Keep the map current rather than rebuilding it on the next look-up: filling a list row
  // by row looks each new value up, and a rebuild per row made the fill quadratic. A row
  // giving up a value may uncover another row holding it, which only a rebuild finds.
  if (old != 0) {
    id_map_stale_ = true;
    return;
  }
  // 0 stands for a row without a user value and is not put in the map.
  if (value == 0) return;
  const auto [it, added] = id_map_.try_emplace(value, row);
  // Gives the same answer as a rebuild. If row 5 already holds value 7 and row 1 gets it too, the
  // entry stays at 5; if row 8 gets it, the entry becomes 8.
  if (!added && it->second < row) it->second = row;  // the last row wins
}

int64_t CipherListModel::GetRowUserData(int32_t row) const {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::GetRowUserData");
  return RowSlot(row).row.user_value;
}

// Returns the last row holding the value, or -1 if there is none. A search for 0 therefore gives
// -1 even when rows hold 0.
int32_t CipherListModel::FindRowByUserData(int64_t value) {
  if (id_map_stale_) {
    id_map_.clear();
    // Rows are visited in ascending order and later ones overwrite earlier ones, so the highest
    // index remains.
    for (int32_t r = 0; r < rows_; ++r) {
      const int64_t v = RowSlot(r).row.user_value;
      if (v != 0) id_map_[v] = r;
    }
    id_map_stale_ = false;
  }
  const auto it = id_map_.find(value);
  return it == id_map_.end() ? -1 : it->second;
}

void CipherListModel::SetRowBold(int32_t row, bool bold, bool filling) {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::SetRowBold");
  uint32_t& flags = RowSlot(row).row.flags;
  flags = bold ? (flags | kBold) : (flags & ~uint32_t{kBold});
  // Boldness has no part in sorting, so the change is reported with differs false and column -1,
  // which cannot ask for a new sort.
  if (!filling) MarkChanged(row, false, -1, filling);
}

bool CipherListModel::GetRowBold(int32_t row) const {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::GetRowBold");
  return (RowSlot(row).row.flags & kBold) != 0;
}

void CipherListModel::SetRowOnDemand(int32_t row) {
  if (columns_.empty() || row < 0 || row >= rows_) VAULDER_FATAL("CCipherListCtrl::SetRowOnDemand");
  RowSlot(row).row.flags |= kOnDemand;
}

// Runs the on-demand callback at most once for each time the row is flagged. It is const yet
// clears the flag, hence the const_cast.
void CipherListModel::LoadRow(int32_t row) const {
  auto* self = const_cast<CipherListModel*>(this);
  uint32_t& flags = self->RowSlot(row).row.flags;
  if ((flags & kOnDemand) == 0) return;
  // Cleared before the callback runs; otherwise a callback that leads back to LoadRow for this row
  // would call itself without end.
  flags &= ~uint32_t{kOnDemand};
  // The callback is given the row's user value, not its index.
  if (on_demand_) on_demand_(RowSlot(row).row.user_value);
}

// Has to run before CheckKind and CellAt in each accessor, because CheckKind uses the column as an
// index without testing it.
void CipherListModel::CheckCell(const char* operation, int32_t row, int32_t column) const {
  if (columns_.empty() || row < 0 || row >= rows_ || column < 0 || column >= ColumnCount()) {
    VAULDER_FATAL(operation);
  }
}

// Accepts either of two kinds; callers that allow just one pass it twice.
void CipherListModel::CheckKind(const char* operation, int32_t column, ColumnKind a,
                                ColumnKind b) const {
  const ColumnKind kind = columns_[static_cast<size_t>(column)].kind;
  if (kind != a && kind != b) VAULDER_FATAL(operation);
}

// The pointer is copied out with memcpy because the value is a plain byte array. It is not masked,
// and null stands for an empty text.
uint8_t* CipherListModel::TextBlock(const Cell& cell) {
  uint8_t* block;
  memcpy(&block, cell.value, sizeof block);
  return block;
}

// The result is a plain copy that the caller is responsible for; SetText, for one, wipes it after
// comparing.
std::string CipherListModel::UnmaskText(const Cell& cell) const {
  const uint8_t* block = TextBlock(cell);
  if (block == nullptr) return {};
  std::string text(block[0], '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(block[1 + i] ^ mask_);
  return text;
}

int64_t CipherListModel::LoadMasked64(const Cell& cell) const {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = cell.value[i] ^ mask_;
  int64_t value;
  memcpy(&value, bytes, sizeof value);
  // Clears the unmasked bytes from the stack; the value itself is still returned in plain form.
  explicit_bzero(bytes, sizeof bytes);
  return value;
}

void CipherListModel::StoreMasked64(Cell& cell, int64_t value) const {
  uint8_t bytes[8];
  memcpy(bytes, &value, sizeof bytes);
  // On a little-endian machine with a mask of 0x5A, the value 1 is stored as 5B followed by seven
  // bytes of 5A.
  for (int i = 0; i < 8; ++i) cell.value[i] = bytes[i] ^ mask_;
  explicit_bzero(bytes, sizeof bytes);
}

void CipherListModel::MarkChanged(int32_t row, bool differs, int32_t column, bool filling) {
  if (filling) return;
  // -1 means nothing has changed yet. Changes to row 4 and again to row 4 leave 4; one to row 2
  // after that gives kSeveralRows, and further rows leave it there.
  changed_row_ = (changed_row_ == -1 || changed_row_ == row) ? row : kSeveralRows;
  // A new sort is asked for only when the sorted column got a different value, so edits elsewhere
  // keep the present order.
  if (!resort_needed_ && differs && column == sort_column_) resort_needed_ = true;
}

void CipherListModel::SetText(int32_t row, int32_t column, std::string_view utf8, bool filling) {
  CheckCell("CCipherListCtrl::SetText", row, column);
  CheckKind("CCipherListCtrl::SetText", column, ColumnKind::kText, ColumnKind::kSubject);
  // The length is stored in a single byte, so the cut has to keep a text within 255 bytes.
  const std::string_view text = CutUtf8(utf8, kMaxTextBytes);
  Cell& cell = CellAt(row, column);
  bool differs = false;
  // Unmasking the old text is worth it only for columns that may need a new sort. It must happen
  // before the old block is freed below.
  if (Column(column).resort_on_change) {
    std::string old = UnmaskText(cell);
    differs = old != text;
    explicit_bzero(old.data(), old.size());
  }
  if (uint8_t* old_block = TextBlock(cell)) {
    explicit_bzero(old_block, 1u + old_block[0]);
    delete[] old_block;
  }
  // Stays null for an empty text, which UnmaskText reads back as an empty string.
  uint8_t* block = nullptr;
  if (!text.empty()) {
    block = new uint8_t[1 + text.size()];
    block[0] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      block[1 + i] = static_cast<uint8_t>(text[i]) ^ mask_;
    }
  }
  memcpy(cell.value, &block, sizeof block);
  MarkChanged(row, differs, column, filling);
}

// Shared by the date, size and integer setters, which check the cell and the kind first; nothing
// is checked here. The old value must be compared before it is overwritten.
void CipherListModel::SetValue64(int32_t row, int32_t column, int64_t value, bool filling) {
  Cell& cell = CellAt(row, column);
  const bool differs = Column(column).resort_on_change && LoadMasked64(cell) != value;
  StoreMasked64(cell, value);
  MarkChanged(row, differs, column, filling);
}

// Both date kinds store the same time value; they differ only in how DisplayText formats it.
void CipherListModel::SetDate(int32_t row, int32_t column, int64_t time, bool filling) {
  CheckCell("CCipherListCtrl::SetDate", row, column);
  CheckKind("CCipherListCtrl::SetDate", column, ColumnKind::kDateTime, ColumnKind::kDateTimeToday);
  SetValue64(row, column, time, filling);
}

void CipherListModel::SetSize(int32_t row, int32_t column, int64_t size, bool filling) {
  CheckCell("CCipherListCtrl::SetSize", row, column);
  CheckKind("CCipherListCtrl::SetSize", column, ColumnKind::kSize, ColumnKind::kSize);
  SetValue64(row, column, size, filling);
}

void CipherListModel::SetInteger(int32_t row, int32_t column, int64_t value, bool filling) {
  CheckCell("CCipherListCtrl::SetInteger", row, column);
  CheckKind("CCipherListCtrl::SetInteger", column, ColumnKind::kInteger, ColumnKind::kInteger);
  SetValue64(row, column, value, filling);
}

void CipherListModel::SetProgress(int32_t row, int32_t column, double first, double second,
                                  bool filling) {
  CheckCell("CCipherListCtrl::SetProgress", row, column);
  CheckKind("CCipherListCtrl::SetProgress", column, ColumnKind::kProgress, ColumnKind::kProgress);
  // The first fraction at the lower address, as two floats in the eight value bytes.
  const float pair[2] = {static_cast<float>(first), static_cast<float>(second)};
  int64_t packed;
  memcpy(&packed, pair, sizeof packed);
  const auto old = GetItemProgress(row, column);
  // The old pair is narrowed to float like the new one. A stored 0.1 reads back as about
  // 0.1000000015, so comparing it with the double 0.1 would report a change each time the same
  // value is set.
  const bool differs =
      Column(column).resort_on_change &&
      (static_cast<float>(old.first) != pair[0] || static_cast<float>(old.second) != pair[1]);
  StoreMasked64(CellAt(row, column), packed);
  MarkChanged(row, differs, column, filling);
}

// There is no check of the kind: a cell of any column can carry an image index beside its value.
// The index is stored unmasked.
void CipherListModel::SetImage(int32_t row, int32_t column, int32_t image, bool filling) {
  CheckCell("CCipherListCtrl::SetImage", row, column);
  Cell& cell = CellAt(row, column);
  const bool differs = Column(column).resort_on_change && cell.image != image;
  cell.image = image;
  MarkChanged(row, differs, column, filling);
}

std::string CipherListModel::GetItemText(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemText", row, column);
  CheckKind("CCipherListCtrl::GetItemText", column, ColumnKind::kText, ColumnKind::kSubject);
  return UnmaskText(CellAt(row, column));
}

int64_t CipherListModel::GetItemDate(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemDate", row, column);
  CheckKind("CCipherListCtrl::GetItemDate", column, ColumnKind::kDateTime,
            ColumnKind::kDateTimeToday);
  return LoadMasked64(CellAt(row, column));
}

int64_t CipherListModel::GetItemSize(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemSize", row, column);
  CheckKind("CCipherListCtrl::GetItemSize", column, ColumnKind::kSize, ColumnKind::kSize);
  return LoadMasked64(CellAt(row, column));
}

int64_t CipherListModel::GetItemInteger(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemInteger", row, column);
  CheckKind("CCipherListCtrl::GetItemInteger", column, ColumnKind::kInteger, ColumnKind::kInteger);
  return LoadMasked64(CellAt(row, column));
}

// Values come back with float precision. -1 is exact in a float, so the delegate's test for a
// first fraction of -1 still works after the round trip.
std::pair<double, double> CipherListModel::GetItemProgress(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemProgress", row, column);
  CheckKind("CCipherListCtrl::GetItemProgress", column, ColumnKind::kProgress,
            ColumnKind::kProgress);
  const int64_t packed = LoadMasked64(CellAt(row, column));
  float pair[2];
  memcpy(pair, &packed, sizeof pair);
  return {pair[0], pair[1]};
}

int32_t CipherListModel::GetItemImage(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::GetItemImage", row, column);
  return CellAt(row, column).image;
}

// Builds the text on each call rather than storing it, and passes the current time along for
// dates, so the result can depend on when it is asked for.
std::string CipherListModel::DisplayText(int32_t row, int32_t column) const {
  CheckCell("CCipherListCtrl::OnGetDispInfo", row, column);
  switch (Kind(column)) {
    case ColumnKind::kText:
    case ColumnKind::kSubject:
      return UnmaskText(CellAt(row, column));
    case ColumnKind::kDateTime:
      return DateTimeText(LoadMasked64(CellAt(row, column)), false, clock_.Now());
    case ColumnKind::kDateTimeToday:
      return DateTimeText(LoadMasked64(CellAt(row, column)), true, clock_.Now());
    case ColumnKind::kSize:
      return SizeText(LoadMasked64(CellAt(row, column)));
    case ColumnKind::kInteger:
      return vaulder::Int64ToString(LoadMasked64(CellAt(row, column)));
    // These kinds have no text: an image cell shows only its picture, and the delegate draws the
    // progress bar with its percentage.
    case ColumnKind::kImage:
    case ColumnKind::kProgress:
      return {};
  }
  // Reached only if the kind is none of the listed values, which InitColumns is there to rule out.
  VAULDER_FATAL("CCipherListCtrl::OnGetDispInfo");
}

}  // namespace vaulder_gui
