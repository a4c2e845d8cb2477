/*
 * Gives the --version text: the program name joined at compile time with CORVANE_VERSION.
 */
#include "version.h"

namespace corvane::app {

const char* VersionText() { return "Corvane FTP Server " CORVANE_VERSION; }

}  // namespace corvane::app
