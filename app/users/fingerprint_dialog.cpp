/*
 * Builds and fills two read-only dialogs: a three-tab sheet about one key set of a user, and a
 * viewer for a single digital signature. Constructors create empty widgets; the OnInitDialog
 * methods later copy data in from the user record, the office options and the engine. A key index
 * of -1 stands for the newest key set, and trust level, trust path and recovery data are shown for
 * that one alone. From the trust tab or the viewer, a signer's own sheet opens through
 * UsersDialogSeam at the key that made the signature. The dialogs hold references to the records
 * passed in, so those records must outlive them.
 */
#include "app/users/fingerprint_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "app/records/office_options.h"
#include "app/users/dialog_controls.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/text_utilities.h"

namespace vaulder_app {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The list is created without a parent; the layout it is later added to gives it one, and with
// that an owner. Rows are flat, so the space for expand arrows is turned off.
QTreeWidget* MakeList(const QStringList& titles) {
  auto* list = new QTreeWidget;
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setHeaderLabels(titles);
  list->setMinimumHeight(90);
  return list;
}

// Column widths as fifths of the list's width less a vertical scroll bar.
void SetFifths(QTreeWidget* list, const std::vector<int>& fifths) {
  // The floor of 400 keeps columns readable when the list has not yet been laid out and reports a
  // small width. With a viewport of 300 and a scroll bar of 16, usable is 400 - 16 = 384.
  const int usable = std::max(list->viewport()->width(), 400) -
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (size_t i = 0; i < fifths.size(); ++i) {
    // Multiplying before dividing matters in integer arithmetic: with usable 384, one fifth gives
    // 76 and two fifths give 153, while fifths[i] / 5 taken first would give 0.
    list->setColumnWidth(static_cast<int>(i), usable * fifths[i] / 5);
  }
}

// Key sets are ordered oldest first, so the last index is the current one. With two key sets, -1
// and 1 are current and 0 is an older key.
bool IsCurrentKey(const vaulder_user& user, int32_t key_index) {
  return key_index == -1 || key_index == user.get_key_set_count() - 1;
}

}  // namespace

const vaulder_key_set* FindKeySet(const vaulder_user& user, int32_t key_index, const char* caller) {
  const int32_t count = user.get_key_set_count();
  // For a user without key sets, -1 resolves to 0 - 1 = -1, which the range check below rejects
  // like an index that is too high.
  const int32_t index = key_index == -1 ? count - 1 : key_index;
  if (index < 0 || index >= count) {
    // The log uses the one-based number that the dialogs display, so a request for index 7 is
    // logged as key set 8.
    vaulder::WriteLogLine(std::string(caller) + ": " + user.get_username() + " has no key set " +
                          std::to_string(key_index + 1));
    return nullptr;
  }
  // The pointer refers to a key set held by `user`; the caller must not delete it or use it after
  // the record is gone.
  return &user.get_key_set(index);
}

bool FillKeyFields(UsersCentral& central, const vaulder_key_set& key_set,
                   const ControlsById<QLineEdit>& fields, QPlainTextEdit* words) {
  std::string hex, word_text;
  // Asking the engine before touching a widget is what makes the fill all or nothing: on failure
  // the fields keep their previous text.
  if (!central.Engine().get_key_set_fingerprint(key_set, hex, word_text)) return false;
  const COfficeOptions& options = central.GetOfficeOptions();
  // `fields` has to contain the five ids set in this function, as the lookup results are used
  // directly. Key indexes count from zero and are shown from one, so index 1 reads "2".
  FindControl(fields, kControlKeyNumber)->setText(QString::number(key_set.get_key_index() + 1));
  // The curve name is taken from the office's SecurityLevel option, not from the key set itself.
  FindControl(fields, kControlKeyType)
      ->setText(Q(COfficeOptions::GetCurveName(options.SecurityLevel)));
  FindControl(fields, kControlDateCreated)
      ->setText(Q(vaulder_gui::DateString(key_set.get_creation_time())));
  bool expires = false;
  int64_t expiry = 0;
  // Expiry depends on the office's KeyExpiryMonths as well as on the key set. `expiry` is read
  // only when `expires` comes back true.
  key_set.get_expiry_date(options.KeyExpiryMonths, &expires, &expiry);
  FindControl(fields, kControlExpiryDate)
      ->setText(expires ? Q(vaulder_gui::DateString(expiry)) : QString("Does not expire"));
  FindControl(fields, kControlFingerprint)->setText(Q(hex));
  words->setPlainText(Q(word_text));
  return true;
}

// ---- Key page -------------------------------------------------------------------------------

CFingerprintPageKey::CFingerprintPageKey(vaulder_user& user, UsersCentral& central,
                                         int32_t key_index)
    : user_(user), central_(central), key_index_(key_index) {
  auto* form = new QFormLayout(this);
  // This table fixes both the order of the rows and the ids under which Field() and FillKeyFields
  // find the edits.
  const std::pair<int, const char*> rows[] = {
      {kControlUsername, "Username:"},      {kControlFullName, "Full name:"},
      {kControlOfficeName, "Office name:"}, {kControlKeyNumber, "Key Number:"},
      {kControlKeyType, "Key Type:"},       {kControlDateCreated, "Date Created:"},
      {kControlExpiryDate, "Expiry Date:"}, {kControlFingerprint, "Fingerprint:"}};
  for (auto [id, label] : rows) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    // The fingerprint keeps its frame and gets a minimum width for its long hexadecimal text; the
    // other values look like plain labels but can still be selected and copied.
    if (id != kControlFingerprint) edit->setFrame(false);
    if (id == kControlFingerprint) edit->setMinimumWidth(330);
    form->addRow(label, edit);
    // fields_ only borrows the edits; the form layout has made them children of this page, which
    // deletes them.
    fields_.emplace_back(id, edit);
  }
  words_ = new QPlainTextEdit;
  words_->setReadOnly(true);
  words_->setFixedHeight(64);
  form->addRow("", words_);
}

QLineEdit* CFingerprintPageKey::Field(int id) const { return FindControl(fields_, id); }

// The identity fields are set first because they need neither a key set nor an open session. They
// stay visible when one of the later steps gives nothing.
void CFingerprintPageKey::OnInitDialog() {
  Field(kControlUsername)->setText(Q(user_.get_username()));
  Field(kControlFullName)->setText(Q(user_.get_full_name()));
  Field(kControlOfficeName)->setText(Q(vaulder_gui::OfficeNameShown(user_.get_officename())));
  const vaulder_key_set* key_set =
      FindKeySet(user_, key_index_, "CFingerprintPageKey::OnInitDialog");
  if (key_set == nullptr) return;
  // The result is deliberately unused: when the engine gives no fingerprint, the key fields simply
  // stay blank beside the names.
  FillKeyFields(central_, *key_set, fields_, words_);
}

// ---- Trust page -----------------------------------------------------------------------------

CFingerprintPageTrust::CFingerprintPageTrust(vaulder_user& user, UsersCentral& central,
                                             int32_t key_index)
    : user_(user), central_(central), key_index_(key_index) {
  auto* level_box = new QGroupBox("Trust Level");
  icon_ = new QLabel;
  icon_->setFixedSize(16, 16);
  level_ = new QLabel;
  trust_path_ = MakeList({"Username", "Signed By", "Transitive", "Key Number", "Date-Time"});
  trust_path_button_ = new QPushButton("&Fingerprint...");
  auto* level_row = new QHBoxLayout;
  level_row->addWidget(icon_);
  level_row->addWidget(level_, 1);
  auto* level_layout = new QVBoxLayout(level_box);
  level_layout->addLayout(level_row);
  level_layout->addWidget(trust_path_);
  level_layout->addWidget(trust_path_button_, 0, Qt::AlignRight);
  auto* signature_box = new QGroupBox("Key Signatures");
  signatures_ = MakeList({"Signed By", "Transitive", "Key Number", "Date-Time"});
  signature_button_ = new QPushButton("&Fingerprint...");
  auto* signature_layout = new QVBoxLayout(signature_box);
  signature_layout->addWidget(signatures_);
  signature_layout->addWidget(signature_button_, 0, Qt::AlignRight);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(level_box);
  layout->addWidget(signature_box);

  // Both lists get the same wiring. The number is the column holding the signer's name: 1 in the
  // trust path, where column 0 is the user who was signed, and 0 in the signature list.
  for (auto [list, button, column] :
       {std::tuple{trust_path_, trust_path_button_, 1}, {signatures_, signature_button_, 0}}) {
    button->setEnabled(false);
    // The init-captures copy the pointers into the lambda, because C++17 does not allow structured
    // bindings to be captured by name.
    connect(list, &QTreeWidget::itemSelectionChanged, this, [list = list, button = button] {
      button->setEnabled(!list->selectedItems().isEmpty());
    });
    connect(button, &QPushButton::clicked, this,
            [this, list = list, column = column] { OpenSigner(list, column); });
    // The item and column sent by the signal are dropped; OpenSigner works from the selection,
    // exactly as it does for the button.
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list = list, column = column] { OpenSigner(list, column); });
  }
}

// Rows are appended without clearing the lists first, so this must run once per page; a second
// call would duplicate them.
void CFingerprintPageTrust::OnInitDialog() {
  const bool current = IsCurrentKey(user_, key_index_);
  // The record's trust path describes the current key. An older key is therefore given level 1,
  // shown as "Untrusted", whatever the user's present level is.
  shown_level_ = current ? user_.get_trust_path().level : 1;
  const int32_t image = TrustImage(shown_level_);
  // A level for which there is no image is treated as a fatal error rather than shown without an
  // icon.
  if (image < 0) VAULDER_FATAL("CFingerprintPageTrust::OnInitDialog");
  icon_->setPixmap(UserImage(image));
  level_->setText(Q(vaulder::get_trust_level_text(shown_level_)));
  SetFifths(trust_path_, {1, 1, 1, 1, 1});
  // The shares add up to five here too, with the date-time column taking two of them.
  SetFifths(signatures_, {1, 1, 1, 2});
  if (current) {
    const auto& entries = user_.get_trust_path().entries;
    QString previous = Q(user_.get_username());
    // Entries start at the logged-in user's end, so they are walked backwards to begin with the
    // user shown. For carol with the entries alice, bob, the rows are "carol signed by bob" and
    // then "bob signed by alice". Testing i before the decrement lets the unsigned counter stop at
    // zero and copes with an empty path.
    for (size_t i = entries.size(); i-- > 0;) {
      const vaulder_user_trust_path_entry& entry = *entries[i];
      auto* row = new QTreeWidgetItem(trust_path_);
      row->setText(0, previous);
      row->setText(1, Q(entry.user_name));
      row->setText(2, entry.flag != 0 ? "Yes" : "No");
      row->setText(3, QString::number(entry.key_index + 1));
      row->setText(4, Q(vaulder_gui::DateTimeString(entry.time)));
      // The zero-based index is kept beside the displayed number so that OpenSigner can use it
      // without parsing text.
      row->setData(0, Qt::UserRole, entry.key_index);
      // The signer of this row is the signed user of the next one, which links the rows into a
      // chain.
      previous = Q(entry.user_name);
    }
  }
  const vaulder_key_set* key_set =
      FindKeySet(user_, key_index_, "CFingerprintPageTrust::OnInitDialog");
  if (key_set == nullptr) return;
  for (const auto& signature : key_set->get_signatures()) {
    auto* row = new QTreeWidgetItem(signatures_);
    row->setText(0, Q(signature->get_signer_name()));
    // Kind 2 counts as transitive; a signature of another kind, such as 1, shows "No".
    row->setText(1, signature->get_kind() == 2 ? "Yes" : "No");
    row->setText(2, QString::number(signature->get_key_index() + 1));
    row->setText(3, Q(vaulder_gui::DateTimeString(signature->get_time())));
    row->setData(0, Qt::UserRole, signature->get_key_index());
  }
}

// Shared by the buttons and double clicks of both lists. It relies on the row layout made in
// OnInitDialog: signer's name in `name_column`, key index under UserRole in column 0.
void CFingerprintPageTrust::OpenSigner(QTreeWidget* list, int name_column) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  const std::string signer = selected.front()->text(name_column).toStdString();
  const int32_t key_index = selected.front()->data(0, Qt::UserRole).toInt();
  std::unique_ptr<vaulder_user> record;
  // A signer the engine does not know has nothing to show.
  if (!central_.Engine().get_user(signer, record) || record == nullptr) return;
  // `record` is owned by this function and destroyed on return, so the sheet showing it must be
  // finished by the time this call returns. A row showing key number 2 passes index 1, opening the
  // signer's sheet at the signing key.
  UsersDialogSeam().Fingerprint(central_, *record, key_index, this);
}

// ---- Recovery page --------------------------------------------------------------------------

CFingerprintPageRecovery::CFingerprintPageRecovery(vaulder_user& user, UsersCentral& central,
                                                   int32_t key_index)
    : user_(user), central_(central), key_index_(key_index) {
  auto* box = new QGroupBox("Account Recovery Agents");
  agents_ = MakeList({"Username", "Full Name"});
  total_ = new QLabel;
  required_ = new QLabel;
  auto* form = new QFormLayout;
  form->addRow("Total number of agents:", total_);
  form->addRow("Number of agents required to recover account:", required_);
  auto* inner = new QVBoxLayout(box);
  inner->addWidget(agents_);
  inner->addLayout(form);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
}

void CFingerprintPageRecovery::OnInitDialog() {
  // The columns split one third to two thirds; at the minimum of 400 that is 133 and 266.
  const int usable = std::max(agents_->viewport()->width(), 400);
  agents_->setColumnWidth(0, usable / 3);
  agents_->setColumnWidth(1, usable * 2 / 3);
  const vaulder_master_keys& keys = user_.get_master_keys();
  // For an older key, or a user without account recovery, the page stays empty: the two numbers
  // are blank rather than 0.
  if (!IsCurrentKey(user_, key_index_) || !keys.is_account_recovery_set()) return;
  required_->setText(QString::number(keys.get_account_recovery_threshold()));
  total_->setText(QString::number(keys.get_account_recovery_agent_count()));
  std::vector<std::string> names;
  keys.get_account_recovery_agents(names);
  for (const std::string& name : names) {
    std::string full_name;
    // An agent unknown to the engine still gets a row, so the list agrees with the total; clearing
    // the name discards whatever the failed call may have left in it.
    if (!central_.Engine().get_user_full_name(name, full_name)) full_name.clear();
    auto* row = new QTreeWidgetItem(agents_);
    row->setText(0, Q(name));
    row->setText(1, Q(full_name));
  }
}

// ---- Sheet ----------------------------------------------------------------------------------

CFingerprintDialog::CFingerprintDialog(vaulder_user& user, QWidget* parent, UsersCentral& central,
                                       int32_t key_index)
    : vaulder_gui::VaulderDialog(parent), RegisteredPropertySheet(this) {
  setWindowTitle(Q("Vaulder - Key Fingerprint for " + user.get_username()));
  tabs_ = new QTabWidget;
  key_page_ = new CFingerprintPageKey(user, central, key_index);
  trust_page_ = new CFingerprintPageTrust(user, central, key_index);
  recovery_page_ = new CFingerprintPageRecovery(user, central, key_index);
  // Adding a page to the tab widget also hands over its ownership; the page pointers kept by the
  // sheet are for access only.
  tabs_->addTab(key_page_, "Signing Public Key");
  tabs_->addTab(trust_page_, "Trust");
  tabs_->addTab(recovery_page_, "Encryption Key Recovery");
  // One button that closes the sheet: the cancel command, labelled "OK".
  auto* buttons = new QDialogButtonBox;
  close_ = buttons->addButton("OK", QDialogButtonBox::RejectRole);
  close_->setDefault(true);
  // A button with the reject role emits rejected(), not accepted(), so this is the connection that
  // makes "OK" close the sheet.
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kIdCancel); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  resize(560, 470);
}

void CFingerprintDialog::OnInitDialog() {
  // When this check reports true, nothing is filled in and the pages keep their empty widgets.
  if (vaulder_gui::KilledOnInit(*this)) return;
  // The pages are plain widgets with no initialisation event of their own, so the sheet has to
  // call them. Each fills just its own controls, and a missing key set on one does not stop the
  // others.
  key_page_->OnInitDialog();
  trust_page_->OnInitDialog();
  recovery_page_->OnInitDialog();
}

// ---- Signature viewer -----------------------------------------------------------------------

CSignatureDialog::CSignatureDialog(QWidget* parent, UsersCentral& central, const std::string& note,
                                   vaulder_user& signer, const vaulder_digital_signature& signature,
                                   bool check_passed)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      central_(central),
      note_(note),
      signer_(signer),
      signature_(signature),
      check_passed_(check_passed) {
  setWindowTitle("Vaulder - Signature");
  auto* user_box = new QGroupBox("Signing User");
  auto* user_form = new QFormLayout(user_box);
  auto* signature_box = new QGroupBox("Signature");
  auto* signature_form = new QFormLayout(signature_box);
  // Each row names the group box form it belongs to, so one loop fills both boxes while Field()
  // finds the labels in a single list.
  const std::tuple<int, const char*, QFormLayout*> rows[] = {
      {kControlUsername, "Username:", user_form},
      {kControlFullName, "Full name:", user_form},
      {kControlOfficeName, "Office name:", user_form},
      {kControlSigningDate, "Signing Date:", signature_form},
      {kControlVerified, "Verified:", signature_form},
      {kControlNote, "Note:", signature_form}};
  for (auto [id, label, form] : rows) {
    auto* value = new QLabel;
    // The note is free text from the caller and may be long, so it alone wraps.
    value->setWordWrap(id == kControlNote);
    form->addRow(label, value);
    fields_.emplace_back(id, value);
  }
  fingerprint_ = new QPushButton("&Fingerprint...");
  user_form->addRow("", fingerprint_);
  connect(fingerprint_, &QPushButton::clicked, this, [this] {
    // Passing the signature's key index opens the sheet at the key that signed, which may be older
    // than the signer's current one.
    UsersDialogSeam().Fingerprint(central_, signer_, signature_.get_key_index(), this);
  });
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  buttons->addButton("Help", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [this] { vaulder_gui::RequestHelp(this); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kIdCancel); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(user_box);
  layout->addWidget(signature_box);
  layout->addWidget(buttons);
  resize(420, 330);
}

QLabel* CSignatureDialog::Field(int id) const { return FindControl(fields_, id); }

void CSignatureDialog::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  Field(kControlSigningDate)->setText(Q(vaulder_gui::DateTimeString(signature_.get_time())));
  Field(kControlUsername)->setText(Q(signer_.get_username()));
  Field(kControlFullName)->setText(Q(signer_.get_full_name()));
  Field(kControlOfficeName)->setText(Q(vaulder_gui::OfficeNameShown(signer_.get_officename())));
  Field(kControlNote)->setText(Q(note_));
  // Level 2 is the lowest that counts as trusted. A passed check gives "Yes" at level 2 or 3 and
  // "No" at level 1; a failed check gives "No" even at level 3.
  const bool trusted = signer_.get_trust_path().level >= 2;
  Field(kControlVerified)->setText(check_passed_ && trusted ? "Yes" : "No");
}

}  // namespace vaulder_app
