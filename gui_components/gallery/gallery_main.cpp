// The screenshot gallery: renders each control of the library with fixture data into PNG
// files, so that a person can look at what the tests only measure.
//
//   vaulder_gallery OUTDIR
//
// scripts/screenshots.sh builds it and runs it under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <cstdio>
#include <ctime>

#include "gui_components/gallery/gallery.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_view.h"
#include "gui_components/list/flat_header_ctrl.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/resize/resize_dialog.h"
#include "gui_components/resize/screen_fit.h"
#include "gui_components/utilities/open_with_dialog.h"

namespace {

using namespace vaulder_gui;
using gallery::Save;
using gallery::Settle;

class DocumentListView final : public CCipherListView {
 public:
  using CCipherListView::CCipherListView;
  // The column under the mouse is ignored: the tip for any cell of a row is the text of column 1,
  // the name.
  void GetToolTipText(int row, int, QString& text) override {
    text = QString::fromStdString(List()->Cells().GetItemText(row, 1));
  }
};

// The values serve as column indexes for filling and sorting, so their order must be the order of
// the columns passed to InitColumns. A column inserted in one place must be inserted in the other,
// and GetToolTipText relies on kName being 1.
enum Col { kIcon, kName, kSubject, kModified, kCreated, kSize, kProgress, kVersions };

// Every column kind and row look: icons, bold and shaded rows, sizes in bytes and KB, dates
// of today and earlier, progress bars (none, plain, two-tone, complete, beyond 1 clamped).
void FillList(CCipherListCtrl* list) {
  list->InitColumns(kName,
                    {{ColumnKind::kImage, "", -1, 0, false, false},
                     {ColumnKind::kText, "Name", -1, 170, false, false},
                     {ColumnKind::kSubject, "Subject", -1, 190, true, false},
                     {ColumnKind::kDateTimeToday, "Modified", -1, 130, true, false},
                     {ColumnKind::kDateTime, "Created", -1, 150, false, false},
                     {ColumnKind::kSize, "Size", -1, 95, false, false},
                     {ColumnKind::kProgress, "Transfer", -1, 120, false, false},
                     {ColumnKind::kInteger, "Versions", -1, 70, false, false}},
                    kName, true);
  struct Row {
    int icon;
    const char* name;
    const char* subject;
    // Seconds before now. For example, 90000 is 25 hours and so never falls on today, while 3600
    // and 7200 do unless the gallery runs shortly after midnight.
    int64_t age;
    // Bytes, or -1 for the folder row, which has no size; 0 is a real size, that of an empty
    // document.
    int64_t size;
    // The two parts of the progress bar as shares of 1. A second part of -1 gives a plain bar, and
    // -1 in both gives none.
    double first, second;
    int64_t versions;
    bool bold;
  } rows[] = {
      {VaulderImageList::kIconDocument, "Annual report.odt", "Annual report 2026", 3600, 1536000,
       -1, -1, 4, false},
      {VaulderImageList::kIconDocumentLocked, "Budget.ods", "RE: Budget", 7200, 1023, 0.5, -1, 2,
       true},
      {VaulderImageList::kIconMessageUnread, "Board minutes.txt", "fwd:Board minutes", 90000, 0,
       0.6, 0.3, 1, true},
      {VaulderImageList::kIconCheckedOut, "Contract draft.doc", "Contract draft", 200000, 48213,
       0.9999, -1, 7, false},
      {VaulderImageList::kIconFolder, "Designs", "Designs", 400000, -1, 1.0, -1, 0, false},
      {VaulderImageList::kIconAttachment, "Photo.png", "Re: Photo", 30, 73400320, 1.7, -1, 3,
       false},
      {VaulderImageList::kIconUserOfficer, "Security policy.pdf", "Security policy", 5000000,
       262144, 0.3, 0.6, 12, false},
  };
  // Read once, so that the dates of all rows are counted from the same moment.
  const int64_t now = std::time(nullptr);
  CipherListModel& cells = list->Cells();
  // The rows must exist before their cells are set; their number follows the table, so a row added
  // there needs no other change.
  cells.InitRows(static_cast<int32_t>(std::size(rows)));
  for (int32_t r = 0; r < static_cast<int32_t>(std::size(rows)); ++r) {
    const Row& row = rows[r];
    cells.SetRowUserData(r, 100 + r);
    cells.SetImage(r, kIcon, row.icon, true);
    cells.SetText(r, kName, row.name, true);
    cells.SetText(r, kSubject, row.subject, true);
    cells.SetDate(r, kModified, now - row.age, true);
    // Thirty days before the modification date, so that every document was created before it was
    // changed.
    cells.SetDate(r, kCreated, now - row.age - 86400 * 30, true);
    cells.SetSize(r, kSize, row.size, true);
    cells.SetProgress(r, kProgress, row.first, row.second, true);
    cells.SetInteger(r, kVersions, row.versions, true);
    cells.SetRowBold(r, row.bold, true);
  }
  list->SortAndDisplay(kName, true);
  // Selected after the sort. The index names a single cell, and the Rows flag extends the
  // selection to the whole row.
  list->selectionModel()->select(cells.index(3, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ListShots(VaulderImageList& images) {
  DocumentListView view;
  view.resize(1000, 230);
  view.OnInitialUpdate();
  // The list keeps using the images while it paints; they belong to main and outlive this view.
  view.List()->SetImageLists(&images, &images);
  FillList(view.List());
  view.show();
  Save(&view, "list_all_kinds.png");

  view.List()->SortAndDisplay(kSubject, false);
  Save(&view, "list_sorted_by_subject_descending.png");

  // A header drag in progress: Name dragged over the right half of Size. The floating item
  // and the marker are windows of their own; they are drawn onto the list's picture where
  // they stand on the screen.
  CFlatHeaderCtrl* header = view.List()->Header();
  // A scroll area gets its mouse input through its viewport, so the events are sent there and
  // their positions are in the viewport's coordinates.
  QWidget* target = header->viewport();
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    // In Qt a move has no button that caused it, so the button is NoButton and the held ones are
    // passed in `buttons`. sendEvent returns only after the event is handled, which lets the event
    // live on the stack.
    QMouseEvent event(type, pos, target->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  const int name_visual = header->visualIndex(kName);
  // 40 pixels into the section, well away from the divider, where a press would start a resize
  // instead of a drag.
  const QPoint from(header->sectionViewportPosition(header->logicalIndex(name_visual)) + 40,
                    header->height() / 2);
  // Three quarters into the section puts the pointer in its right half: at a width of 95 that is
  // 71 pixels, past the middle at 47.
  const QPoint to(header->sectionViewportPosition(kSize) + header->sectionSize(kSize) * 3 / 4,
                  header->height() / 2 + 4);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  // A short move first, as a real drag has. Its 20 pixels are more than Qt's default drag start
  // distance of 10.
  send(QEvent::MouseMove, from + QPoint(20, 0), Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  Settle();
  // A margin above the list, where the marker's upper arrow stands.
  const int margin = 16;
  QImage shot(view.width(), view.height() + margin, QImage::Format_ARGB32);
  shot.fill(Qt::white);
  {
    // The painter lives in a block of its own, so that it has finished with the image before Save
    // reads it.
    QPainter painter(&shot);
    painter.drawPixmap(0, margin, view.grab());
    // The screen position of the picture's top left pixel. Subtracting it turns screen positions
    // into picture positions: with the view at (100, 200) the origin is (100, 184), and a marker
    // at (300, 190) is drawn at (200, 6), above the list, which starts at y = 16.
    const QPoint origin = view.mapToGlobal(QPoint(0, -margin));
    if (QWidget* marker = header->DropMarker()) {
      painter.save();
      painter.translate(marker->mapToGlobal(QPoint(0, 0)) - origin);
      // grab() returns a full rectangle, while the marker's window is cut to its mask, so the mask
      // is applied again here. It is in the marker's own coordinates and must follow the
      // translate; restore() then undoes both for the floating item.
      painter.setClipRegion(marker->mask());
      painter.drawPixmap(0, 0, marker->grab());
      painter.restore();
    }
    if (QWidget* drag = header->DragWindow()) {
      // Drawn last, over the list and the marker, and slightly see-through so that what it covers
      // can still be made out.
      painter.setOpacity(0.85);
      painter.drawPixmap(drag->mapToGlobal(QPoint(0, 0)) - origin, drag->grab());
    }
  }
  Save(shot, "header_drag.png");
  // The drop comes only after the picture of the drag is saved, with no button held any more; the
  // next picture shows the resulting column order.
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  Save(&view, "header_after_drop.png");
}

// A resizable dialog of anchored controls, at its first size and grown.
class ShareDialog final : public CResizeDialog {
 public:
  ShareDialog() : CResizeDialog(nullptr, 0x30) {
    setWindowTitle("Vaulder - Sharing");
    auto* label = new QLabel("Members of the share list:", this);
    label->setGeometry(10, 10, 300, 20);
    list_ = new CCipherListCtrl(this);
    list_->setGeometry(10, 34, 300, 150);
    auto* group = new QGroupBox("Rights", this);
    group->setGeometry(10, 192, 300, 56);
    auto* reader = new QCheckBox("Reader", group);
    // Positions of the boxes count from the corner of the group, their parent, not from the
    // dialog's.
    reader->setGeometry(10, 24, 90, 22);
    reader->setChecked(true);
    auto* author = new QCheckBox("Author", group);
    author->setGeometry(110, 24, 90, 22);
    add_ = new QPushButton("Add...", this);
    add_->setGeometry(320, 34, 90, 26);
    remove_ = new QPushButton("Remove", this);
    remove_->setGeometry(320, 66, 90, 26);
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(220, 258, 90, 26);
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(320, 258, 90, 26);
    group_ = group;
    // The size the fixed positions above are laid out for: the right buttons end at 320 + 90 = 410
    // and the bottom ones at 258 + 26 = 284, each 10 pixels from the edge. Changing one means
    // changing the others.
    resize(420, 294);
    list_->InitColumns(0,
                       {{ColumnKind::kText, "Member", -1, 150, false, false},
                        {ColumnKind::kText, "Rights", -1, 120, false, false}},
                       -1, true);
    const char* members[][2] = {{"alice", "Manager"}, {"bob", "Author"}, {"carol", "Reader"}};
    list_->Cells().InitRows(3);
    for (int r = 0; r < 3; ++r) {
      list_->Cells().SetText(r, 0, members[r][0], true);
      list_->Cells().SetText(r, 1, members[r][1], true);
    }
    list_->SortAndDisplay(0, true);
  }

 protected:
  // Ties the controls' edges to the dialog's growth, 0 for an edge that stays and 1 for one that
  // moves along. When the dialog grows from 420 x 294 to 620 x 420, the list gains 200 in width
  // and 126 in height, the group only width, and OK and Cancel move without growing.
  void OnInitDialog() override {
    CResizeDialog::OnInitDialog();
    AnchorControl(list_, 0, 0, 1, 1);
    AnchorControl(group_, 0, 1, 1, 1);
    AnchorControl(add_, 1, 0, 1, 0);
    AnchorControl(remove_, 1, 0, 1, 0);
    AnchorControl(ok_, 1, 1, 1, 1);
    AnchorControl(cancel_, 1, 1, 1, 1);
  }

 private:
  // Kept for OnInitDialog to anchor; the dialog owns the controls as their Qt parent, so nothing
  // is deleted here.
  CCipherListCtrl* list_;
  QGroupBox* group_;
  QPushButton *add_, *remove_, *ok_, *cancel_;
};

void DialogShots() {
  ShareDialog dialog;
  dialog.show();
  Save(&dialog, "dialog_initial.png");
  dialog.resize(620, 420);
  Save(&dialog, "dialog_resized.png");
  dialog.resize(100, 100);  // the first size is the minimum
  Save(&dialog, "dialog_at_minimum.png");

  CResizePropertySheet sheet("Vaulder - Options");
  PropertySheetPage* first = nullptr;
  for (const char* title : {"General", "Sounds", "E-mail"}) {
    auto* page = new PropertySheetPage;
    auto* edit = new QLineEdit(page);
    edit->setGeometry(10, 12, 200, 24);
    edit->setText(QString(title) + " settings");
    // textEdited follows the user's typing and not setText, so the fixture text does not mark the
    // page as changed. With the page as context, the connection ends when the page is destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, page, [page] { page->SetModified(); });
    sheet.AddPage(page, title);
    if (first == nullptr) first = page;
  }
  sheet.show();
  // Resized after being shown, relative to the size the sheet then has, so the growth does not
  // depend on its contents.
  sheet.resize(sheet.width() + 120, sheet.height() + 60);
  Save(&sheet, "property_sheet_resized.png");
  // Marks the first page directly, as an edit by the user would through the connection, so that
  // the two pictures differ only in the changed state.
  first->SetModified();
  Save(&sheet, "property_sheet_changed.png");
}

void OpenWithShot() {
  std::vector<DesktopEntry> applications(3);
  applications[0].name = "Document Viewer";
  applications[1].name = "Text Editor";
  applications[2].name = "Word Processor";
  const QString file = "/home/user/Vaulder Work/Annual report.odt";
  {
    // The block ends the first dialog before the second one is built from the same applications.
    COpenWithDialog dialog(nullptr, file, QString(), applications);
    dialog.show();
    Save(&dialog, "open_with.png");
  }
  // Offered after the desktop's default application failed.
  COpenWithDialog dialog(nullptr, file, "xdg-open ended with exit status 4 (the action failed)",
                         applications);
  dialog.show();
  Save(&dialog, "open_with_after_failure.png");
}

void IconShot(VaulderImageList& set0) {
  VaulderImageList set1(1);
  const int scale = 3;
  // Two rows of icons at three times their size, 48 pixels each, with 4 pixels around and between
  // the rows: the height is 4 + 48 + 4 + 48 + 4 = 108. The width follows the number of icons in
  // set0.
  QImage sheet(16 * scale * set0.Count() + 8, 16 * scale * 2 + 12, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int i = 0; i < set0.Count(); ++i) {
    // Icon i starts at 4 + 48 * i, so icon 2 is at x = 100. scaled() does not smooth by default,
    // which keeps the single pixels of an icon visible.
    painter.drawPixmap(4 + i * 16 * scale, 4,
                       set0.GetIcon(i).pixmap(16, 16).scaled(16 * scale, 16 * scale));
  }
  for (int i = 0; i < set1.Count(); ++i) {
    painter.drawPixmap(4 + i * 16 * scale, 8 + 16 * scale,
                       set1.GetIcon(i).pixmap(16, 16).scaled(16 * scale, 16 * scale));
  }
  painter.end();
  Save(sheet, "icon_strips.png");
}

}  // namespace

int main(int argc, char** argv) {
  // Built before the arguments are counted, because QApplication takes Qt's own options, such as
  // -platform, out of argc and argv. Only the program's arguments are left to check.
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vaulder_gallery OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // Creates missing parent folders too and accepts a folder that exists. A failure here shows
  // later, when Save reports each picture it could not write.
  QDir().mkpath(out);
  gallery::SetOutputFolder(out);
  // The gallery touches no user settings and needs a main window's popup registry.
  platform::InMemoryProfileSettings profile;
  SetApplicationProfile(&profile);
  ScreenFit::Install();
  PopupRegistry registry;
  PopupRegistry::SetCurrent(&registry);

  VaulderImageList images(0);
  ListShots(images);
  DialogShots();
  OpenWithShot();
  IconShot(images);
  gallery::PathShots();
  gallery::SmallControlShots();
  gallery::MenuShots();
  gallery::BalloonShots();
  gallery::ShellTreeShots();
  gallery::NotifyShots();
  gallery::SecureEditShots();
  gallery::RichEditShots();
  // The registry is a local of main, so the current pointer is cleared before it is destroyed.
  PopupRegistry::SetCurrent(nullptr);
  return 0;
}
