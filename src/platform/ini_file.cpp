/*
 * Builds an in-memory table of section/key values from a bounded read of a regular file.
 * ReadBounded reads at most one byte past the limit. Parse then drops a cut last line, a byte
 * order mark, comments and lines without keys, and stores each value under a combined key made
 * from the section and key names. Read and Has look up that same combined key, so LookupKey must
 * be used on both sides. Because emplace leaves an existing entry in place, the first value of a
 * repeated key wins.
 */
#include "ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text.h"

namespace corvane::platform {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Quotes are removed only when both ends hold the same quote character: 'a b' gives a b, while a
// value opening with " and closing with ' is kept. A lone quote character is too short and stays.
std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// Reads at most `limit` bytes of a regular file. O_NONBLOCK keeps a FIFO
// that carries the right name from hanging the open; it is refused below.
std::string ReadBounded(const std::string& path, std::size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return {};
    }
    std::string data;
    // The string is sized up front and shrunk to the bytes read, so it never holds more than limit
    // bytes. A read error or the end of the file ends the loop with what was read.
    data.resize(limit);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(got);
    return data;
}

}  // namespace

std::string IniFile::LookupKey(std::string_view section, std::string_view key) {
    // Both names are trimmed and passed through ToUpper, so "[ Main ]" and a lookup of "main"
    // reach the same entry.
    std::string k = ToUpper(Trim(section));
    k.push_back('\0');  // cannot occur in a name, so the pair is unambiguous
    k += ToUpper(Trim(key));
    return k;
}

IniFile IniFile::Open(const std::string& path) {
    // One byte past the bound tells Parse that the text was cut.
    return Parse(ReadBounded(path, kMaxIniFileBytes + 1));
}

IniFile IniFile::Parse(std::string_view text) {
    if (text.size() > kMaxIniFileBytes) {
        // The line that the bound cuts may hold a truncated value: drop it.
        text = text.substr(0, kMaxIniFileBytes);
        // Cuts at the last newline: with the limit at 1048576 bytes and the last '\n' at offset
        // 1048500, 1048500 bytes are kept. With no newline at all, nothing is kept.
        const std::size_t lastBreak = text.find_last_of('\n');
        text = text.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak);
    }
    // The mark is checked after the cut, so it is skipped in oversized text as well.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    IniFile file;
    bool inSection = false;
    std::string section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // Anything after a NUL byte in a line is dropped before trimming.
        line = line.substr(0, line.find('\0'));
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Text after ']' is ignored, and a line with '[' but no ']' leaves the current section
            // unchanged; "[]" sets an empty section name.
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            section = std::string(Trim(line.substr(1, close - 1)));
            inSection = true;
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys before the first section line are skipped. The first '=' splits the line, so
        // "a=b=c" gives key a and value b=c.
        if (!inSection || eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        // The value is trimmed before Unquote, so blanks inside the quotes survive.
        file.values_.emplace(LookupKey(section, key), std::string(Unquote(Trim(line.substr(eq + 1)))));
    }
    return file;
}

std::string IniFile::Read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    const auto it = values_.find(LookupKey(section, key));
    return it == values_.end() ? std::string(defaultValue) : it->second;
}

bool IniFile::Has(std::string_view section, std::string_view key) const {
    return values_.count(LookupKey(section, key)) != 0;
}

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    // Parses the whole file for one value; reading several keys through one IniFile from Open
    // avoids reparsing.
    return IniFile::Open(path).Read(section, key, defaultValue);
}

}  // namespace corvane::platform
