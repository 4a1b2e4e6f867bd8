// CConnectIntranetDlg: which address ranges a connection profile counts as its office's
// intranet.
#ifndef APP_SHELL_CONNECTION_CONNECT_INTRANET_DLG_H
#define APP_SHELL_CONNECTION_CONNECT_INTRANET_DLG_H

#include <QCheckBox>

#include "gui_components/popups/init_dialog.h"

namespace vaulder_app {

// OK writes the four boxes to the flags; Cancel leaves them. GUI thread only.
class CConnectIntranetDlg final : public vaulder_gui::VaulderDialog {
 public:
  // The flags (not owned) in the order 10.x, 172.16-31.x, 192.168.x, 169.254.x.
  CConnectIntranetDlg(bool* use_10, bool* use_172_16, bool* use_192_168, bool* use_169_254,
                      QWidget* parent);
  void accept() override;  // OnOK

  QCheckBox* Box(int index) const { return boxes_[index]; }

 protected:
  void OnInitDialog() override;

 private:
  bool* flags_[4];
  QCheckBox* boxes_[4];
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_CONNECT_INTRANET_DLG_H
