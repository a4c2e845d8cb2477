#pragma once
// The options window: a page list (Shares, Connections, Options, About) beside
// the pages, with OK and Cancel.
//
// Showing the window loads the Options page from the current settings and
// the autostart entry, selects the first account on the Shares page, and opens the Shares page (the About page when the
// About command asked for it). OK checks every field first: a bad one is
// named in a message and focused, and nothing is applied. Otherwise OK
// stores the page into the current settings, writes or removes the
// autostart entry, saves the settings file (and the network file when its
// fields changed), hides the window and emits OptionsApplied. Cancel, Esc and the close box hide the window; nothing
// is stored (a language switched in the window stays in effect for the run).
//
// Main thread only.

#include <QDialog>
#include <functional>
#include <memory>

#include "config/settings.h"
#include "ui/manual.h"

namespace Ui {
class OptionsWindow;
}

namespace corvane::ui {

class AboutPage;
class ConnectionsPage;
class OptionsPage;
class SharesPage;

enum class OptionsPageIndex { kShares = 0, kConnections = 1, kOptions = 2, kAbout = 3 };

// Shows a warning to the user: parent, title, text.
using WarnFunction = std::function<void(QWidget*, const QString&, const QString&)>;

class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    explicit OptionsWindow(WarnFunction warn, QWidget* parent = nullptr);
    ~OptionsWindow() override;

    // The language list from config::Languages(); call once after creation.
    void FillLanguages();
    // Every caption of the window and its pages from the language table.
    void ApplyLanguageTexts();

    // The Options and About commands: when the window is visible the page is
    // selected and the window raised; otherwise the window opens on it.
    void ShowOn(OptionsPageIndex page);

    OptionsPageIndex CurrentPage() const;

    // The Shares page (user selector, share list and their dialogs).
    SharesPage& Shares() { return *sharesPage_; }
    // The Connections page (active, blocked and last connections).
    ConnectionsPage& Connections() { return *connectionsPage_; }

    // When set, closing the window in any way asks `confirmExit` first; a yes
    // emits ExitRequested (a program without a tray has no other way out).
    void SetCloseEndsProgram(std::function<bool(QWidget*)> confirmExit);

signals:
    // OK stored and saved the settings; `before` is the record as it was.
    void OptionsApplied(const corvane::config::Settings& before);
    // The user picked another language; the language table holds it already.
    void LanguageSwitched();
    void ManualPageRequested(corvane::ui::ManualPage page);
    void ExitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    void SelectPage(OptionsPageIndex page);
    void ApplyPageCaptions();
    void SwitchLanguage(int index);

    std::unique_ptr<Ui::OptionsWindow> ui_;
    WarnFunction warn_;
    std::function<bool(QWidget*)> confirmExit_;
    OptionsPageIndex pageOnShow_ = OptionsPageIndex::kShares;
    SharesPage* sharesPage_;
    ConnectionsPage* connectionsPage_;
    OptionsPage* optionsPage_;
    AboutPage* aboutPage_;
};

}  // namespace corvane::ui
