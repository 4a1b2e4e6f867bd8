#include "gui_components/controls/bmp_property_sheet.h"

#include <QPixmap>

#include "engine/base/fatal_error.h"
#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

uint16_t BitmapOf(QWizardPage* page) {
  auto* banner_page = dynamic_cast<CbmpPropertyPageFixedSize*>(page);
  return banner_page == nullptr ? 0 : static_cast<uint16_t>(banner_page->bitmap_number & 0xFFFF);
}

}  // namespace

CbmpPropertySheetFixedSize::CbmpPropertySheetFixedSize(const QString& caption, QWidget* parent,
                                                       int first_page)
    : VaulderWizard(parent), first_page_(first_page) {
  setWindowTitle(caption);
  setWizardStyle(QWizard::ClassicStyle);
  connect(this, &QWizard::currentIdChanged, this, &CbmpPropertySheetFixedSize::OnPageChanged);
}

void CbmpPropertySheetFixedSize::setVisible(bool visible) {
  // The wizard starts at its start page when first shown.
  if (visible && currentId() == -1) {
    const QList<int> ids = pageIds();
    if (first_page_ > 0 && first_page_ < ids.size()) setStartId(ids[first_page_]);
  }
  VaulderWizard::setVisible(visible);
}

void CbmpPropertySheetFixedSize::OnInitDialog() { CreateBitmapPane(); }

void CbmpPropertySheetFixedSize::CreateBitmapPane() {
  const QList<int> ids = pageIds();
  if (ids.isEmpty()) VAULDER_FATAL("CbmpPropertySheetFixedSize::CreateBitmapPane");
  if (banner_ != nullptr) return;
  const QPixmap bitmap = QPixmap::fromImage(LoadBitmapResource(BitmapOf(page(ids.front()))));
  banner_ = new QLabel(this);
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setGeometry(0, 0, width(), bitmap.height());
  banner_->setPixmap(bitmap);
  banner_->show();
  // QWizard lays its pages and buttons out in one child that fills the window; it moves down
  // below the banner and the window grows by the banner's height. A minimum of our own also
  // keeps QWizard from setting its own, which knows nothing of the banner.
  setMinimumHeight(minimumHeight() + bitmap.height());
  resize(width(), height() + bitmap.height());
  PlaceContent();
}

QWidget* CbmpPropertySheetFixedSize::Content() const {
  const QList<int> ids = pageIds();
  QWidget* content = ids.isEmpty() ? nullptr : page(ids.front());
  while (content != nullptr && content->parentWidget() != this) content = content->parentWidget();
  return content;
}

void CbmpPropertySheetFixedSize::PlaceContent() {
  if (banner_ == nullptr) return;
  banner_->resize(width(), banner_->height());
  if (QWidget* content = Content()) {
    content->setGeometry(0, banner_->height(), width(), height() - banner_->height());
  }
}

QSize CbmpPropertySheetFixedSize::sizeHint() const {
  const QSize hint = VaulderWizard::sizeHint();
  return banner_ == nullptr ? hint : hint + QSize(0, banner_->height());
}

void CbmpPropertySheetFixedSize::SetBitmap(uint16_t number) {
  if (banner_ == nullptr) return;
  banner_->setPixmap(QPixmap::fromImage(LoadBitmapResource(number)));
  update();
}

void CbmpPropertySheetFixedSize::OnPageChanged(int id) {
  if (id >= 0) SetBitmap(BitmapOf(page(id)));
}

void CbmpPropertySheetFixedSize::resizeEvent(QResizeEvent* event) {
  VaulderWizard::resizeEvent(event);
  PlaceContent();
}

}  // namespace vaulder_gui
