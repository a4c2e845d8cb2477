#include "share_paths.h"

#include <climits>

#include "platform/text.h"

namespace corvane::accounts {

namespace {

constexpr std::size_t kMaxLocalPath = PATH_MAX - 1;

// An absolute virtual path split at its first '/' after the leading one:
// the share's name, and what lies below it when that '/' exists.
struct SplitPath {
    std::string_view first;
    bool hasRest = false;
    std::string_view rest;
};

SplitPath SplitAtShare(std::string_view path) {
    path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return {path, false, {}};
    return {path.substr(0, slash), true, path.substr(slash + 1)};
}

bool SafeComponent(std::string_view c) {
    return !c.empty() && c != "." && c != ".." && c.find('\0') == std::string_view::npos;
}

// Appends the components of `rest` (separated by '/' or '\') to `out`, joined
// with '/'. False when a component could step out of the folder or is empty.
bool AppendBelow(std::string& out, std::string_view rest) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = rest.find_first_of("/\\", pos);
        const std::string_view c = rest.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (!SafeComponent(c)) return false;
        out.append(c);
        if (end == std::string_view::npos) return true;
        out.push_back('/');
        pos = end + 1;
    }
}

}  // namespace

void StripListOption(std::string& text) {
    if (text.size() <= 3) return;
    if (platform::EndsWithNoCase(text, "-la") || platform::EndsWithNoCase(text, "-al")) text.resize(text.size() - 3);
}

int FindShareByFolder(const Account& account, std::string& virtualPath) {
    StripListOption(virtualPath);
    if (virtualPath.empty() || virtualPath.front() != '/') return -1;
    const std::string_view first = SplitAtShare(virtualPath).first;
    if (first.empty()) return -1;
    for (std::size_t i = 0; i < account.shares.size(); ++i) {
        const Share& s = account.shares[i];
        if ((s.flags & kShareDisabled) == 0 && platform::EqualsNoCase(s.name, first)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// A folder without its trailing separators; "/" stays itself.
std::string_view WithoutTrailingSeparators(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return folder;
}

}  // namespace

int FindShareByPath(const Account& account, std::string_view text) {
    // Folder names on this system are case-sensitive: /srv/Music and
    // /srv/music are two folders, so only the same bytes name the same one.
    const std::string_view folder = WithoutTrailingSeparators(text);
    for (std::size_t i = 0; i < account.shares.size(); ++i) {
        if (WithoutTrailingSeparators(account.shares[i].path) == folder) return static_cast<int>(i);
    }
    return -1;
}

std::string LocalPathOf(const Account& account, std::string_view virtualPath, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= account.shares.size()) return {};
    const Share& share = account.shares[static_cast<std::size_t>(index)];
    // A relative or empty folder would resolve against whatever the current
    // directory is, which is outside every share.
    const std::string& folder = share.path;
    if (folder.empty() || folder.front() != '/' || folder.size() > kMaxShareText) return {};
    if (folder.find('\0') != std::string::npos) return {};
    if (virtualPath.empty() || virtualPath.front() != '/') return {};

    const SplitPath split = SplitAtShare(virtualPath);
    if (split.first.empty() || !platform::EqualsNoCase(split.first, share.name)) return {};

    std::string local = folder;
    if (!split.hasRest) return local;
    if (local.back() != '/') local.push_back('/');
    if (!split.rest.empty() && !AppendBelow(local, split.rest)) return {};
    if (local.size() > kMaxLocalPath) return {};
    return local;
}

std::string PermissionText(std::int32_t flags) {
    std::string text = "---";
    if (flags & kShareRead) text[0] = 'r';
    if (flags & kShareFull) text[1] = 'w';
    if (flags & kShareRead) text[2] = 'x';
    return text;
}

}  // namespace corvane::accounts
