/*
 * Loads the generated form into the widget. SetCaption only replaces the text of its caption
 * label; no other state is kept.
 */
#include "ui/placeholder_page.h"

#include "ui_placeholder_page.h"

namespace corvane::ui {

PlaceholderPage::PlaceholderPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::PlaceholderPage>()) {
    ui_->setupUi(this);
}

PlaceholderPage::~PlaceholderPage() = default;

void PlaceholderPage::SetCaption(const QString& caption) { ui_->captionLabel->setText(caption); }

}  // namespace corvane::ui
