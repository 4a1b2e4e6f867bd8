/*
 * Builds the two version notices and acts on the person's answer. A constructor makes only empty
 * fields and the buttons; OnInitDialog later calls FetchAndFill, which asks the engine, keeps the
 * answer in information_ and writes the fields. The update notice then compares that answer with
 * the ignored version in the application profile and may end at once. Update Now and Ignore Update
 * also read information_, so they depend on that fetch having run.
 */
#include "app/shell/connection/version_dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "gui_components/notify/hyper_link.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/launching.h"

namespace vaulder_app {
namespace {

constexpr const char* kWarningsSection = "Warnings";
constexpr const char* kLatestClientVersion = "Latest Client Version";

// Accepts the signed and the unsigned spelling of the same 32 bits: "-1" and "4294967295" both
// give -1. Text that is empty, not a number or outside INT32_MIN to UINT32_MAX gives nullopt,
// which IgnoredClientVersion turns into 0.
std::optional<int32_t> ParseVersion(const std::string& text) {
  if (text.empty()) return std::nullopt;
  bool ok = false;
  const qlonglong value = QString::fromStdString(text).toLongLong(&ok);
  if (!ok || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF));
}

}  // namespace

QString VersionText(int32_t version) {
  if (version == -1) return QStringLiteral("unknown");
  // The shifts need unsigned bits, since a negative int32_t would carry its sign into the major
  // number. 3.1.12 is stored as 0x0301000C and splits into 3, 1 and 12.
  const uint32_t v = static_cast<uint32_t>(version);
  return QStringLiteral("%1.%2.%3").arg(v >> 24).arg((v >> 16) & 0xFF).arg(v & 0xFFFF);
}

QString ProtocolText(int32_t protocol) {
  return QStringLiteral("Vaulder Protocol %1").arg(protocol);
}

int32_t IgnoredClientVersion() {
  const auto stored =
      vaulder_gui::ApplicationProfile().GetProfileString(kWarningsSection, kLatestClientVersion);
  if (!stored) return 0;
  return ParseVersion(*stored).value_or(0);
}

// Keeps a single version: ignoring 3.1.13 replaces an earlier 3.1.12.
void SetIgnoredClientVersion(int32_t version) {
  static_cast<void>(vaulder_gui::ApplicationProfile().WriteProfileString(
      kWarningsSection, kLatestClientVersion, std::to_string(version)));
}

bool IsOpenableUpdateLink(const QString& link) {
  // An address without a scheme, such as updates.example.org/vaulder, parses as a relative path;
  // its empty scheme fails the test below.
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

VersionNoticeBase::VersionNoticeBase(SessionPort& engine, const QString& title,
                                     const QString& intro, QWidget* parent)
    : vaulder_gui::VaulderDialog(parent), engine_(engine) {
  setWindowTitle(title);
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);
  auto* intro_label = new QLabel(intro, this);
  intro_label->setWordWrap(true);
  layout->addWidget(intro_label);

  // Enters an empty label in fields_ under its control id, the key by which FetchAndFill and Field
  // find it.
  const auto add_field = [this](QFormLayout* form, int id, const QString& label) {
    auto* field = new QLabel(this);
    field->setTextFormat(Qt::PlainText);  // the server's texts are never markup
    field->setWordWrap(id == kServerComment);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(label, field);
    fields_[id] = field;
  };
  auto* server = new QGroupBox(QStringLiteral("Server"), this);
  auto* server_form = new QFormLayout(server);
  add_field(server_form, kServerProtocol, QStringLiteral("Protocol:"));
  add_field(server_form, kServerMinimum, QStringLiteral("Minimum Client Version:"));
  add_field(server_form, kServerLatest, QStringLiteral("Latest Client Version:"));
  add_field(server_form, kServerComment, QStringLiteral("Comment:"));
  layout->addWidget(server);

  auto* client = new QGroupBox(QStringLiteral("This Client"), this);
  auto* client_form = new QFormLayout(client);
  add_field(client_form, kClientProtocolField, QStringLiteral("Protocol:"));
  add_field(client_form, kClientMinimum, QStringLiteral("Minimum Client Version:"));
  add_field(client_form, kClientLatest, QStringLiteral("Client Version:"));
  layout->addWidget(client);

  buttons_ = new QHBoxLayout();
  // The stretch pushes the buttons to the right. It is also the row's first item, so AddButton
  // sees a count of 1 when it adds the first button.
  buttons_->addStretch(1);
  layout->addLayout(buttons_);
}

QLabel* VersionNoticeBase::Field(int id) const {
  const auto it = fields_.find(id);
  return it == fields_.end() ? nullptr : it->second;
}

void VersionNoticeBase::AddButton(int id, const QString& text, std::function<void()> clicked) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  if (buttons_->count() == 1) {
    button->setDefault(true);
    button->setAutoDefault(true);
  }
  connect(button, &QPushButton::clicked, this, [clicked = std::move(clicked)] { clicked(); });
  buttons_->addWidget(button);
}

void VersionNoticeBase::FetchAndFill() {
  // Fetching into a local leaves information_ as it was when the engine has nothing: at first -1
  // and empty texts, so the protocol reads "Vaulder Protocol -1".
  ServerVersionInformation fetched;
  if (engine_.get_server_information(fetched.protocol, fetched.minimum_client_version,
                                     fetched.latest_client_version, fetched.comment,
                                     fetched.update_link, fetched.third_text)) {
    information_ = std::move(fetched);
  }
  fields_[kServerProtocol]->setText(ProtocolText(information_.protocol));
  fields_[kServerMinimum]->setText(VersionText(information_.minimum_client_version));
  fields_[kServerLatest]->setText(VersionText(information_.latest_client_version));
  fields_[kServerComment]->setText(QString::fromStdString(information_.comment));
  fields_[kClientProtocolField]->setText(ProtocolText(kClientProtocol));
  fields_[kClientMinimum]->setText(VersionText(kMinimumClientVersion));
  fields_[kClientLatest]->setText(VersionText(kClientVersion));
  // The texts arrive as the dialog opens: its size follows them.
  layout()->activate();
  adjustSize();
}

void VersionNoticeBase::OnUpdateNow() {
  const QString link = QString::fromStdString(information_.update_link);
  // Codes above 32 mean success, as with the Windows ShellExecute call. A refused link gets an
  // error code without reaching OpenUrl, so both kinds of failure end in the same report.
  const int code = IsOpenableUpdateLink(link)
                       ? vaulder_gui::CHyperLink::OpenUrl(link, 5)  // SW_SHOW
                       : vaulder_gui::kShellErrorAccessDenied;
  if (code > 32) {
    done(kUpdateNow);
    return;
  }
  QApplication::beep();
  vaulder_gui::CHyperLink::ReportError(code, this);
}

UpdateVersionDialog::UpdateVersionDialog(SessionPort& engine, QWidget* frame)
    : VersionNoticeBase(engine, QStringLiteral("Vaulder - Update Available"),
                        QStringLiteral("A newer version of Vaulder is available from the "
                                       "server.\nUpdate now to get its fixes and features."),
                        frame),
      RegisteredDialog(this, true) {
  AddButton(kUpdateNow, QStringLiteral("Update Now"), [this] { OnUpdateNow(); });
  AddButton(kIgnoreUpdate, QStringLiteral("Ignore Update"), [this] {
    // Stores the version this dialog fetched, then ends with the same result as Remind Me Later.
    SetIgnoredClientVersion(information().latest_client_version);
    done(kCancel);
  });
  AddButton(kCancel, QStringLiteral("Remind Me Later"), [this] { done(kCancel); });
  AddButton(kHelp, QStringLiteral("Help"), [this] { vaulder_gui::RequestHelp(this); });
}

void UpdateVersionDialog::OnInitDialog() {
  // Comes first so that a killed popup ends without asking the engine.
  if (vaulder_gui::KilledOnInit(*this)) return;
  FetchAndFill();
  // Tests equality, not order: after 3.1.12 is ignored, 3.1.13 and 3.1.11 both show the notice. An
  // unknown version, -1, does not match the 0 that means none is ignored.
  if (IgnoredClientVersion() == information().latest_client_version) done(kCancel);
}

InvalidVersionDialog::InvalidVersionDialog(QWidget* frame, SessionPort& engine)
    : VersionNoticeBase(engine, QStringLiteral("Vaulder - Invalid Version"),
                        QStringLiteral("The server does not accept this version of Vaulder.\n"
                                       "Update to a version the server accepts to connect."),
                        frame) {
  AddButton(kUpdateNow, QStringLiteral("Update Now"), [this] { OnUpdateNow(); });
  AddButton(kCancel, QStringLiteral("Cancel"), [this] { done(kCancel); });
  AddButton(kHelp, QStringLiteral("Help"), [this] { vaulder_gui::RequestHelp(this); });
}

// The ignored version is not consulted here, so ignoring an update does not silence a refusal.
void InvalidVersionDialog::OnInitDialog() { FetchAndFill(); }

}  // namespace vaulder_app
