/*
 * Reads the messages locale from the environment in precedence order, skipping variables that are
 * unset or empty.
 */
#include "user_locale.h"

#include <cstdlib>

namespace corvane::platform {

std::string MessagesLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

}  // namespace corvane::platform
