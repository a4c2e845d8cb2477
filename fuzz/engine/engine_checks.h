#pragma once
// What the engine's fuzz targets and the replay of their corpora check on
// one input. Each function runs a parser of outside input and aborts (so
// that the fuzzer and the test both see it) when a property does not hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "accounts/account.h"
#include "accounts/share_paths.h"
#include "ftp/command_table.h"
#include "ftp/control_line.h"
#include "ftp/path.h"
#include "ftp/port_argument.h"

namespace corvane::fuzz {

inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// The bytes arrive in pieces whose sizes the input's first byte chooses;
// every line taken is split into command and argument as the server does.
inline void CheckControlLines(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string input;
    std::size_t searched = 0;
    std::size_t fed = 0;
    while (fed < bytes.size()) {
        const std::string_view part = bytes.substr(fed, piece);
        input.append(part);
        fed += part.size();
        for (;;) {
            std::string line;
            const ftp::LineState state = ftp::TakeLine(input, searched, line);
            if (state == ftp::LineState::kTooLong) return;
            if (state == ftp::LineState::kNeedMore) break;
            Require(line.size() <= ftp::kMaxControlLine, "a line longer than the limit was taken");
            Require(line.find('\n') == std::string::npos, "a line holds LF");
            const std::string_view command = ftp::WithoutTelnetPrefix(line);
            std::string_view argument;
            if (ftp::FindCommand(command, argument) != nullptr && !argument.empty()) {
                Require(argument.data() >= command.data() &&
                            argument.data() + argument.size() <= command.data() + command.size(),
                        "the argument lies outside the line");
            }
        }
        Require(searched <= input.size(), "searched past the input");
    }
}

// A PORT argument parses only into the numbers it wrote.
inline void CheckPortArgument(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto endpoint = ftp::ParsePortArgument(text);
    if (!endpoint) return;
    const auto& b = endpoint->Bytes();
    const std::string again = std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
                              std::to_string(b[3]) + "," + std::to_string(endpoint->Port() / 256) + "," +
                              std::to_string(endpoint->Port() % 256);
    Require(ftp::ParsePortArgument(again) == endpoint, "the endpoint does not parse back");
    Require(text.find_first_not_of("0123456789,") == std::string_view::npos, "accepted a byte other than digits");
}

// A combined path is absolute and normalised: it begins with the separator,
// holds no empty, "." or ".." element, and combining it again changes
// nothing.
inline void CheckNormalised(const std::string& path, char separator) {
    Require(!path.empty() && path.front() == separator, "a combined path that is not absolute");
    Require(ftp::CombinePath("/", path, separator) == path, "combining a combined path changes it");
    std::string_view rest = std::string_view(path).substr(1);
    while (!rest.empty()) {
        const std::size_t end = rest.find(separator);
        const std::string_view element = rest.substr(0, end);
        Require(!element.empty() && element != "." && element != "..", "an empty or dot element in a combined path");
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

// The input is a working directory and a parameter (split at the first NUL
// byte); combined and mapped onto the share "Share" at /srv/share, the
// result is empty or the share's folder or below it, without "." or ".."
// elements or empty ones.
inline void CheckPathMapping(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const std::string_view workingDir = cut == std::string_view::npos ? std::string_view("/") : bytes.substr(0, cut);
    const std::string_view parameter = cut == std::string_view::npos ? bytes : bytes.substr(cut + 1);
    static const accounts::Account account = [] {
        accounts::Account a;
        accounts::AddShare(a, "Share", "/srv/share", 0);
        return a;
    }();
    for (const char separator : {'/', '\\'}) {
        std::string path = ftp::CombinePath(workingDir, parameter, separator);
        CheckNormalised(path, separator);
        const int index = accounts::FindShareByFolder(account, path);
        if (index < 0) continue;
        const std::string local = accounts::LocalPathOf(account, path, index);
        if (local.empty()) continue;
        constexpr std::string_view kRoot = "/srv/share";
        Require(local.compare(0, kRoot.size(), kRoot) == 0, "the mapped path leaves the share");
        std::string_view rest = std::string_view(local).substr(kRoot.size());
        Require(rest.empty() || rest.front() == '/', "the mapped path runs on past the share's name");
        if (!rest.empty()) rest.remove_prefix(1);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view element = rest.substr(0, slash);
            Require(element != "." && element != "..", "a dot element below the share");
            Require(!element.empty() || slash == std::string_view::npos, "an empty element below the share");
            Require(element.find('\0') == std::string_view::npos, "a NUL byte in the mapped path");
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
}

}  // namespace corvane::fuzz
