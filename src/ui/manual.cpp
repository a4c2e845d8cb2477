/*
 * Maps each manual page to its file name and returns the first copy found on disk as a local file
 * URL. The search tries every folder for one language before it moves on to the next language.
 */
#include "ui/manual.h"

#include "config/language.h"
#include "config/settings.h"
#include "platform/data_folder.h"
#include "platform/files.h"

namespace corvane::ui {

const char* ManualFileName(ManualPage page) {
    switch (page) {
        case ManualPage::kContents: return "index.html";
        case ManualPage::kAboutProgram: return "about.html";
        case ManualPage::kReportProblem: return "feedback.html";
    }
    // Reached only for a value outside the listed pages, which falls back to the contents page.
    return "index.html";
}

std::vector<std::string> ManualFolders() {
    const std::string exeFolder = platform::ExecutableFolder();
    return {exeFolder + "/manual", exeFolder + "/../share/corvane-ftpserver/manual"};
}

QUrl ManualUrl(ManualPage page, bool russian, const std::vector<std::string>& folders) {
    const std::string name = ManualFileName(page);
    std::vector<std::string> languages = {"en"};
    // Russian goes first, so with folders {A, B} the order is A/ru, B/ru, A/en, B/en, and a
    // Russian page in B wins over an English page in A.
    if (russian) languages.insert(languages.begin(), "ru");
    for (const std::string& language : languages) {
        for (const std::string& folder : folders) {
            const std::string file = folder + "/" + language + "/" + name;
            if (platform::FileExists(file)) return QUrl::fromLocalFile(QString::fromStdString(file));
        }
    }
    return {};
}

QUrl ManualUrl(ManualPage page) {
    return ManualUrl(page, config::ChosenLanguageName() == config::kRussianLanguageName, ManualFolders());
}

}  // namespace corvane::ui
