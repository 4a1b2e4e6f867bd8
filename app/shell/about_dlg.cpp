/*
 * Builds the About box in two stages: the constructor creates and lays out the widgets, and
 * OnInitDialog fills in the text, version and build date. The two static text functions need no
 * dialog, so other code can call them without opening one. The version comes from constants here,
 * the build date from the compiler's own macros.
 */
#include "app/shell/about_dlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include "engine/base/problem_report.h"
#include "gui_components/notify/hyper_link.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/warnings/warning_kinds.h"

namespace vaulder_app {

namespace {

// VersionText joins these three with dots: 3, 0 and 336 give "3.0.336".
constexpr int kMajor = 3;
constexpr int kMinor = 0;
constexpr int kBuild = 336;
// The About text's resource.
constexpr int kAboutText = 190;

}  // namespace

// Every widget gets the dialog as its parent, so Qt deletes them with it and the raw member
// pointers need no cleanup. The version and date labels stay empty until OnInitDialog runs.
CAboutDlg::CAboutDlg(QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      version_(new QLabel(this)),
      build_date_(new QLabel(this)),
      text_(new vaulder_gui::CSecureRichEditCtrl(this)),
      web_site_(new vaulder_gui::CHyperLink(QString::fromLatin1(kWebSite), this,
                                            QString::fromLatin1(kWebSite))),
      support_(new vaulder_gui::CHyperLink(QString::fromLatin1(vaulder::kProblemReportAddress),
                                           this,
                                           QString::fromLatin1(vaulder::kProblemReportAddress))) {
  setWindowTitle(QStringLiteral("About Vaulder"));
  auto* title = new QLabel(QStringLiteral("<b>Vaulder</b>"), this);
  auto* facts = new QGridLayout;
  facts->addWidget(new QLabel(QStringLiteral("Version:"), this), 0, 0);
  facts->addWidget(version_, 0, 1);
  facts->addWidget(new QLabel(QStringLiteral("Build Date:"), this), 1, 0);
  facts->addWidget(build_date_, 1, 1);
  facts->addWidget(new QLabel(QStringLiteral("Web site:"), this), 2, 0);
  facts->addWidget(web_site_, 2, 1);
  facts->addWidget(new QLabel(QStringLiteral("Support:"), this), 3, 0);
  facts->addWidget(support_, 3, 1);
  // The value column takes the spare width, so the captions stay narrow when the dialog is
  // widened.
  facts->setColumnStretch(1, 1);
  text_->setReadOnly(true);
  text_->setMinimumSize(360, 160);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addLayout(facts);
  // The stretch factor gives spare height to the text rather than to the facts or the buttons.
  layout->addWidget(text_, 1);
  layout->addWidget(buttons);
}

QString CAboutDlg::VersionText() {
  return QStringLiteral("%1.%2.%3").arg(kMajor).arg(kMinor).arg(kBuild);
}

// Parses the compiler's date and time macros, which hold the moment this source file was compiled,
// and formats the result for display.
QString CAboutDlg::BuildDateText() {
  // The compiler writes "Dec 16 2026" (a blank before a one-digit day) and "12:18:45", in
  // English whatever the locale; the person reads the moment in the program's one form.
  const QDate date =
      QDate::fromString(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
  // __TIME__ is always two digits per part, so unlike the date it needs no blanks collapsed before
  // parsing.
  const QTime time = QTime::fromString(QString::fromLatin1(__TIME__), QStringLiteral("HH:mm:ss"));
  const QDateTime built(date, time);
  // A date or time that fails to parse makes `built` invalid, and 0 is passed to the formatter in
  // its place.
  return vaulder_gui::DateTimeText(built.isValid() ? built.toSecsSinceEpoch() : 0);
}

void CAboutDlg::OnInitDialog() {
  text_->StreamInRtf(vaulder_gui::LoadRTF(kAboutText));
  // The text keeps 5 pixels from both edges of the control.
  text_->document()->setDocumentMargin(5);
  version_->setText(VersionText());
  build_date_->setText(BuildDateText());
}

}  // namespace vaulder_app
