#pragma once
// Whether the session has a graphical display to open windows on.
//
// Thread-safe; reads the process environment, which the program never
// changes.

namespace corvane::platform {

// True when an X11 display (DISPLAY) or a Wayland display (WAYLAND_DISPLAY)
// is named in the environment.
bool DisplayAvailable();

}  // namespace corvane::platform
