#pragma once
// Whether the session has a graphical display to open windows on.
//
// Thread-safe; reads the process environment, which the program never
// changes.

namespace corvane::platform {

// True when an X11 display (DISPLAY) or a Wayland display (WAYLAND_DISPLAY)
// is named in the environment.
bool DisplayAvailable();

// True when the named display answers: a Wayland display whose socket
// exists, or an X11 display whose local socket accepts a connection (a
// display on another host is taken as reachable). Opening windows on a
// display that does not answer would abort the process.
bool DisplayReachable();

}  // namespace corvane::platform
