#pragma once
// Texts that reach a terminal or a person: names chosen by FTP clients (file
// and folder names, user names) may hold control characters, and a raw ESC or
// BEL sequence would act on the owner's terminal instead of being shown.
//
// Thread-safe: every function may be called from any thread.

#include <string>
#include <string_view>

namespace corvane::platform {

// `text` with every control character written out as a visible escape:
// the C0 controls and DEL become `\xNN`, the C1 controls (U+0080..U+009F)
// become `\u00NN`, a byte that is not part of valid UTF-8 becomes `\xNN`, and
// a backslash becomes `\\` so that an escape in the output is never
// ambiguous. Every other character is kept.
std::string EscapeForTerminal(std::string_view text);

// True when `text` holds a C0 control character or DEL.
bool HasControlCharacters(std::string_view text);

}  // namespace corvane::platform
