// Gallery pages of the path controls and the small controls: splitters, the Caps Lock box, a
// dialog list, the image combo box and the wizard sheet with its banners.
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "gui_components/controls/bmp_property_sheet.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/controls/flat_splitter_wnd.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/gallery/gallery.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/qt_platform/window_system.h"
#include "gui_components/testing/in_memory_folder_tree.h"

namespace vaulder_gui::gallery {

void PathShots() {
  QWidget page;
  page.setWindowTitle("Vaulder - Move Document");
  auto* layout = new QVBoxLayout(&page);
  layout->addWidget(new QLabel("Document folder:"));
  auto* edit = new CCipherPathEditCtrl;
  auto* tree = new CCipherPathTreeCtrl;
  layout->addWidget(edit);
  layout->addWidget(tree);
  InMemoryFolderTree folders(tree->Items());
  folders.AddFolder({"Projects", "Plans 2024"});
  folders.AddFolder({"Projects", "Old"});
  folders.AddFolder({"Archive", "2023"});
  folders.AddFolder({"Contracts"});
  page.resize(300, 300);
  page.show();
  // If the controls cannot be initialized, this page writes no pictures and the gallery goes on
  // with the next one.
  if (!tree->Initialize(edit, &folders, {"Projects", "Old"}, true)) return;
  tree->expandAll();
  Save(&page, "path_existing_folder.png");

  edit->setFocus();
  edit->setText("");
  // Inserted one character at a time, as typing does, so the edit's text changes once per prefix:
  // "P", "Pr" and so on. "Projects" is among the fixture's folders, while "2025" and "Budget"
  // below it are not, which gives a new branch two levels deep.
  for (const QChar c : QStringLiteral("Projects/2025/Budget")) edit->insert(c);
  // expandAll opens only the items present when it is called, so it is repeated after the text has
  // changed.
  tree->expandAll();
  Save(&page, "path_new_branch.png");

  tree->setCurrentIndex(tree->Items().IndexOf(tree->RootItem()));
  Save(&page, "path_root_selected.png");
}

namespace {

void SplitterShot() {
  CFlatSplitterWnd host(Qt::Horizontal);
  auto* folders = new QTextEdit("Folders");
  folders->setFrameShape(QFrame::StyledPanel);
  host.addWidget(folders);
  auto* frozen = new CFrozenSplitterWnd(Qt::Vertical);
  frozen->addWidget(new QTextEdit("Documents (list)"));
  frozen->addWidget(new QTextEdit("Preview"));
  host.addWidget(frozen);
  host.resize(420, 220);
  // Sizes run along each splitter's own direction: 140 + 280 fills the width of 420. The splitter
  // shares out what the handle takes, so these are proportions rather than exact widths.
  host.setSizes({140, 280});
  frozen->setSizes({120, 99});
  host.show();
  Save(&host, "splitters_flat_and_frozen.png");
}

void CapsShot() {
  QWidget dialog;
  dialog.setWindowTitle("Vaulder - Connect");
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel("Password:"), 0, 0);
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  password->setText("secret");
  grid->addWidget(password, 0, 1);
  auto* caps = new CcapsButton("Caps Lock");
  grid->addWidget(caps, 1, 1);
  dialog.resize(300, 80);
  for (const bool on : {false, true}) {
    SetCapsLock(on);
    dialog.show();
    // Called directly after each switch of the key, so that the box follows the new state before
    // its picture is taken.
    caps->FollowCapsLock();
    Save(&dialog, on ? "caps_box_on.png" : "caps_box_off.png");
  }
  // The last pass leaves Caps Lock on; it is switched off here so that the later pages do not run
  // with it.
  SetCapsLock(false);
  if (!SessionKeyboard().Available()) std::printf("caps box: no keyboard access, hidden\n");
}

void ListShot() {
  CszListCtrl list;
  list.setHeaderLabels({"Date", "User", "Action", "Version"});
  const char* rows[][4] = {{"2026-03-02 09:14", "alice", "Checked in", "4"},
                           {"2026-03-01 17:40", "bob", "Checked out", "3"},
                           {"2026-02-27 11:02", "carol", "Shared with bob", "3"},
                           {"2026-02-20 08:55", "alice", "Created", "1"}};
  for (const auto& row : rows) {
    // The list given as parent owns the row and appends it, so the pointer need not be kept.
    new QTreeWidgetItem(&list, {row[0], row[1], row[2], row[3]});
  }
  for (int i = 0; i < 4; ++i)
    list.header()->resizeSection(i, std::vector<int>{130, 70, 130, 60}[i]);
  list.resize(420, 120);
  // Makes the second row current and selected, so the picture also shows the look of a selected
  // row.
  list.setCurrentItem(list.topLevelItem(1));
  list.show();
  Save(&list, "dialog_list.png");
}

void ComboShot() {
  // Declared before the page and therefore destroyed after it: the combo box on the page is given
  // this list's address.
  VaulderImageList images(0);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* box = new CComboBoxEx;
  box->SetImageList(&images);
  const struct {
    int image;
    const char* text;
  } items[] = {{VaulderImageList::kIconFlag, "Red flag"},
               {VaulderImageList::kIconWarning, "Warning"},
               {VaulderImageList::kIconKey, "Key"},
               {-1, "No image"},
               {VaulderImageList::kIconDocument, "Document"}};
  for (const auto& item : items) AddComboBoxExItem(*box, item.image, item.text);
  layout->addWidget(box);
  layout->addStretch();
  page.resize(220, 160);
  page.show();
  box->showPopup();
  // The open popup is a window of its own, which a grab of the page would leave out, so the screen
  // is grabbed instead. The page's height of 160 leaves space below the box, where the popup
  // opens.
  Save(GrabScreen(&page, 0), "combo_box_images.png");
  box->hidePopup();
}

// A wizard page with a text and a field. The number given to the constructor goes into the base
// class's bitmap_number, which ties the page to its banner.
class WizardPage final : public CbmpPropertyPageFixedSize {
 public:
  WizardPage(uint32_t number, const QString& text) {
    bitmap_number = number;
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(new QLineEdit);
    layout->addStretch();
  }
};

void WizardShots() {
  CbmpPropertySheetFixedSize sheet("Vaulder - Archive");
  sheet.addPage(
      new WizardPage(kBitmapArchiveFileList, "Choose the documents to put into the archive."));
  sheet.addPage(
      new WizardPage(kBitmapArchivePassword, "Type the password that will open the archive."));
  sheet.addPage(new WizardPage(kBitmapArchiveWait, "The archive is being written."));
  sheet.show();
  Save(&sheet, "wizard_first_page.png");
  // Moves from the file list page to the password page; the third page is added but gets no
  // picture of its own.
  sheet.next();
  Save(&sheet, "wizard_after_next.png");

  const int ids[] = {kBitmapUserSecurityWelcome, kBitmapUserSecurityFirst, kBitmapPassphrase,
                     kBitmapArchivePassword,     kBitmapArchiveFileList,   kBitmapArchiveWait};
  // One slot of 60 pixels per banner, stacked downwards: banner 0 starts at y = 0 and banner 5 at
  // y = 300, ending at the image's height of 360. The 6 here and in the loop must match the number
  // of ids.
  QImage all(480, 6 * 60, QImage::Format_RGB32);
  all.fill(Qt::white);
  QPainter painter(&all);
  for (int i = 0; i < 6; ++i) painter.drawImage(0, i * 60, LoadBitmapResource(ids[i]));
  painter.end();
  Save(all, "wizard_banners.png");
}

}  // namespace

void SmallControlShots() {
  SplitterShot();
  CapsShot();
  ListShot();
  ComboShot();
  WizardShots();
}

}  // namespace vaulder_gui::gallery
