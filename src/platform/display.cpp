#include "platform/display.h"

#include <cstdlib>

namespace corvane::platform {

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() { return Named("DISPLAY") || Named("WAYLAND_DISPLAY"); }

}  // namespace corvane::platform
