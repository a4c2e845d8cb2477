#pragma once
// The manual the program ships: HTML pages in English and Russian, found
// beside the executable ("manual/<en|ru>/") or in the installed share folder
// ("../share/corvane-ftpserver/manual/"). Help, Home page and Send comments
// open its pages with the desktop's handler.
//
// Main thread only (reads the chosen language).

#include <QUrl>
#include <string>
#include <vector>

namespace corvane::ui {

enum class ManualPage {
    kContents,       // Help and F1: the manual's first page
    kAboutProgram,   // Home page: what the program is
    kReportProblem,  // Send comments and the About page's links: how to report a problem
};

// The file name of a page ("index.html", "about.html", "feedback.html").
const char* ManualFileName(ManualPage page);

// The folders searched for the manual, in order.
std::vector<std::string> ManualFolders();

// The page in the language of the chosen language ("ru" for Russian, else
// "en"), from the first folder of `folders` that holds it; the English page
// when the language's own is missing. An empty URL when no folder holds it.
QUrl ManualUrl(ManualPage page, bool russian, const std::vector<std::string>& folders);

// ManualUrl for the chosen language and ManualFolders().
QUrl ManualUrl(ManualPage page);

}  // namespace corvane::ui
