/*
 * Builds the About page from its Designer form, enlarges and bolds the program name, shows the
 * version, and sends the logo button and all three links to manual pages. ApplyLanguageTexts fills
 * in the captions and the tooltip from the language table.
 */
#include "ui/about_page.h"

#include "config/language.h"
#include "ui/icons.h"
#include "ui_about_page.h"

namespace corvane::ui {

namespace {

QString Link(const char* key) {
    // The caption is HTML-escaped so that a translated text containing < or & shows as written.
    // The href leads nowhere; only the linkActivated signal is used.
    return QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromStdString(config::Text(key)).toHtmlEscaped());
}

}  // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::AboutPage>()) {
    ui_->setupUi(this);
    ui_->logoButton->setIcon(ProgramIcon());
    QFont title = ui_->programNameLabel->font();
    // The name is shown at 1.6 times the form's font size, bold.
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    ui_->programNameLabel->setFont(title);
    ui_->versionLabel->setText(QStringLiteral(CORVANE_UI_VERSION));
    connect(ui_->logoButton, &QToolButton::clicked, this,
            [this] { emit ManualPageRequested(ManualPage::kAboutProgram); });
    // All three links emit the same request, for the problem-report page.
    for (QLabel* link : {ui_->feedbackLink, ui_->moreLink, ui_->thinkLink}) {
        connect(link, &QLabel::linkActivated, this, [this] { emit ManualPageRequested(ManualPage::kReportProblem); });
    }
    ApplyLanguageTexts();
}

AboutPage::~AboutPage() = default;

void AboutPage::ApplyLanguageTexts() {
    ui_->feedbackLink->setText(Link("msgSendEMailDevelopment"));
    ui_->moreLink->setText(Link("msgWantMore"));
    ui_->thinkLink->setText(Link("msgSendComment"));
    ui_->logoButton->setToolTip(QString::fromStdString(config::Text("msgHomePage")));
}

}  // namespace corvane::ui
