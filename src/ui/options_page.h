#pragma once
// The Options page of the options window: the switches, the port, the
// connection limit, the custom greeting and the language list.
//
// Load() fills the controls from a settings record and LoadNetwork() the
// network fields (listen addresses, passive ports and address); Check()
// finds the first field that cannot be stored; Store() and StoreNetwork()
// copy the controls back. The page never touches the process-wide settings
// or any file itself.
//
// Main thread only.

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "config/language.h"
#include "config/network.h"
#include "config/settings.h"

namespace Ui {
class OptionsPage;
}

namespace corvane::ui {

inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;
inline constexpr int kMinConnectionLimit = 1;
inline constexpr int kMaxConnectionLimit = 10000;
// The greeting field holds 1024 bytes with its terminating zero.
inline constexpr int kMaxGreetingBytes = 1023;

// A field whose text cannot be stored: the control, the field's caption,
// the text found and what the field takes.
struct FieldProblem {
    QWidget* field = nullptr;
    QString name;
    QString value;
    QString allowed;
};

// The message for a field problem: "<caption> <value>" and, on a line of
// its own, what the field takes.
QString ProblemText(const FieldProblem& problem);

class OptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget* parent = nullptr);
    ~OptionsPage() override;

    // Fills the language list in list order and selects the chosen entry;
    // with only "Default" the list is disabled.
    void FillLanguages(const config::LanguageList& languages);

    // The controls from the record; the start-with-desktop box from whether
    // the autostart entry starts this program (the switch itself is not
    // shown); the greeting as ApplyLanguageTexts sets it.
    void Load(const config::Settings& settings, bool startsWithDesktop);

    // Captions from the language table, and the greeting text: the record's
    // custom greeting when it is not empty, else the language's greeting.
    void ApplyLanguageTexts(const config::Settings& settings);

    // The first field that cannot be stored, in the order of the page.
    std::optional<FieldProblem> Check() const;

    // Copies the controls into `settings` (switches as 0 or 1, the greeting's
    // lines joined by "\r\n", the chosen language's name). Only after Check()
    // found nothing.
    void Store(config::Settings& settings) const;

    // The network fields: an empty field stands for the default its
    // placeholder names (every address, any port, detection).
    void LoadNetwork(const config::Network& network);
    // Only after Check() found nothing.
    void StoreNetwork(config::Network& network) const;

    bool StartsWithDesktop() const;
    int ChosenLanguage() const;

signals:
    // The user picked another entry of the language list.
    void LanguageChosen(int index);

private:
    void UpdateGreetingEnabled();
    // The record's custom greeting when it is not empty, else the language's.
    void ShowGreeting(const config::Settings& settings);

    std::unique_ptr<Ui::OptionsPage> ui_;
};

}  // namespace corvane::ui
