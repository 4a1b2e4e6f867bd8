/*
 * Lets the user tick which of four private address ranges count as intranet, editing the caller's
 * booleans in place. The constructor builds the boxes, OnInitDialog loads them from the flags and
 * accept stores them back, so the flags must outlive the dialog.
 */
#include "app/shell/connection/connect_intranet_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace vaulder_app {

CConnectIntranetDlg::CConnectIntranetDlg(bool* use_10, bool* use_172_16, bool* use_192_168,
                                         bool* use_169_254, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent), flags_{use_10, use_172_16, use_192_168, use_169_254} {
  setWindowTitle(QStringLiteral("Vaulder - Intranet Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Select Intranet IP Ranges"), this);
  auto* group_layout = new QVBoxLayout(group);
  // Labels, flags_ and boxes_ are paired only by index, so a range must hold the same position in
  // each.
  const char* const labels[] = {"10.x.x.x", "172.16-31.x.x", "192.168.x.x",
                                "169.254.x.x  (link-local)"};
  for (int i = 0; i < 4; ++i) {
    boxes_[i] = new QCheckBox(QString::fromLatin1(labels[i]), group);
    group_layout->addWidget(boxes_[i]);
  }
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CConnectIntranetDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CConnectIntranetDlg::reject);
  layout->addWidget(buttons);
}

void CConnectIntranetDlg::OnInitDialog() {
  for (int i = 0; i < 4; ++i) boxes_[i]->setChecked(*flags_[i]);
}

void CConnectIntranetDlg::accept() {
  // Stored before the base class handles acceptance, so the flags are already current by then.
  for (int i = 0; i < 4; ++i) *flags_[i] = boxes_[i]->isChecked();
  vaulder_gui::VaulderDialog::accept();
}

}  // namespace vaulder_app
