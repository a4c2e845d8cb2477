#pragma once
// A page of the options window whose content is not part of the program
// yet; it keeps the page's place in the page list and shows its caption.
//
// Main thread only.

#include <QWidget>
#include <memory>

namespace Ui {
class PlaceholderPage;
}

namespace corvane::ui {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(QWidget* parent = nullptr);
    ~PlaceholderPage() override;

    void SetCaption(const QString& caption);

private:
    std::unique_ptr<Ui::PlaceholderPage> ui_;
};

}  // namespace corvane::ui
