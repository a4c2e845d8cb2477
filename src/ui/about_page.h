#pragma once
// The About page of the options window: the program's icon, name and
// version, and three links. The icon opens the manual's page about the
// program; the links open its page on reporting a problem or asking for a
// feature.
//
// Main thread only.

#include <QWidget>
#include <memory>

#include "ui/manual.h"

namespace Ui {
class AboutPage;
}

namespace corvane::ui {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

    // The links' captions from the language table.
    void ApplyLanguageTexts();

signals:
    void ManualPageRequested(corvane::ui::ManualPage page);

private:
    std::unique_ptr<Ui::AboutPage> ui_;
};

}  // namespace corvane::ui
