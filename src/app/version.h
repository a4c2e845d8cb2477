#pragma once
// The program's name and version as shown by --version.

namespace corvane::app {

const char* VersionText();

}  // namespace corvane::app
