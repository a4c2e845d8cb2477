#pragma once
// The user's locale as the environment gives it.
//
// Thread-safe as long as nothing changes the environment meanwhile.

#include <string>

namespace corvane::platform {

// The locale that messages are shown in: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty (the order in which the C library
// picks it), for example "ru_RU.UTF-8"; empty when none is.
std::string MessagesLocaleName();

}  // namespace corvane::platform
