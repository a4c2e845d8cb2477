#include "account_file.h"

#include <cstdint>

#include "platform/data_folder.h"
#include "platform/files.h"

namespace corvane::accounts {

namespace {

constexpr std::size_t kUserField = kMaxUserText + 1;   // L1 and L2 may not exceed it
constexpr std::size_t kShareTextField = kMaxShareText + 1;
constexpr std::size_t kRecordHead = 4 + 16;
// Nothing past this can belong to a readable account, so a huge foreign file
// is never read whole.
constexpr std::size_t kMaxFileSize = 2 * (4 + kUserField) + kMaxShares * (kRecordHead + 2 * kShareTextField);
constexpr std::string_view kSuffix = ".shr";

// Sequential reads from a file's bytes; every read checks the bytes left.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ == bytes_.size(); }

    bool U32(std::uint32_t& value) {
        std::string_view b;
        if (!Take(4, b)) return false;
        value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return true;
    }

    bool U16(std::uint16_t& value) {
        std::string_view b;
        if (!Take(2, b)) return false;
        value = static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
        return true;
    }

    bool Take(std::size_t n, std::string_view& out) {
        if (bytes_.size() - pos_ < n) return false;
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }

    // A zero-terminated text of at most `field` bytes including the zero.
    bool Text(std::size_t field, std::string& out) {
        const std::string_view window = bytes_.substr(pos_, field);
        const std::size_t zero = window.find('\0');
        if (zero == std::string_view::npos) return false;
        out.assign(window.substr(0, zero));
        pos_ += zero + 1;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// One length-prefixed field of the account head (user name or password).
// The text ends at the first zero byte within the field, or one byte before
// its end where the terminating zero belongs.
bool ReadHeadField(Reader& r, bool scrambled, std::string& out) {
    std::uint32_t length = 0;
    std::string_view raw;
    if (!r.U32(length) || length == 0 || length > kUserField || !r.Take(length, raw)) return false;
    std::string bytes(raw);
    if (scrambled) ScramblePassword(bytes.data(), bytes.size());
    bytes.resize(length - 1);
    out.assign(bytes.c_str());
    return true;
}

bool ReadShare(Reader& r, Share& share) {
    std::uint32_t flags = 0;
    std::uint16_t* words[] = {&share.Added.year,   &share.Added.month,  &share.Added.dayOfWeek, &share.Added.day,
                              &share.Added.hour,   &share.Added.minute, &share.Added.second,    &share.Added.milliseconds};
    if (!r.U32(flags)) return false;
    share.Flags = static_cast<std::int32_t>(flags);
    for (std::uint16_t* w : words) {
        if (!r.U16(*w)) return false;
    }
    return r.Text(kShareTextField, share.Name) && r.Text(kShareTextField, share.Path);
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutText(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\0');
}

bool StorableShare(const Share& s) {
    return s.Name.size() <= kMaxShareText && s.Path.size() <= kMaxShareText &&
           s.Name.find('\0') == std::string::npos && s.Path.find('\0') == std::string::npos;
}

void PutShare(std::string& out, const Share& s) {
    PutU32(out, static_cast<std::uint32_t>(s.Flags));
    const platform::SystemTime& t = s.Added;
    for (std::uint16_t w : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) {
        PutU16(out, w);
    }
    PutText(out, s.Name);
    PutText(out, s.Path);
}

// The file's name without its folder and without ".shr".
std::string FileUserName(const std::string& fileName) {
    std::string_view base(fileName);
    const std::size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    if (base.size() >= kSuffix.size() && base.substr(base.size() - kSuffix.size()) == kSuffix) {
        base.remove_suffix(kSuffix.size());
    }
    return std::string(base);
}

}  // namespace

void ScramblePassword(char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(bytes[i] ^ kScrambleByte);
}

bool IsSafeUserName(std::string_view userName) {
    if (userName.empty() || userName.size() > kMaxUserText || userName == "." || userName == "..") return false;
    for (const char ch : userName) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string AccountFileName(std::string_view userName) {
    if (!IsSafeUserName(userName)) return {};
    return platform::DataFile(std::string(userName) + std::string(kSuffix));
}

std::optional<std::string> EncodeAccount(const Account& account, int* written) {
    const std::string& password = account.Password;
    if (!IsSafeUserName(account.UserName)) return std::nullopt;
    if (password.size() > kMaxUserText || password.find('\0') != std::string::npos) return std::nullopt;

    std::string out;
    PutU32(out, static_cast<std::uint32_t>(account.UserName.size() + 1));
    PutText(out, account.UserName);
    PutU32(out, static_cast<std::uint32_t>(password.size() + 1));
    const std::size_t scrambledAt = out.size();
    PutText(out, password);
    ScramblePassword(out.data() + scrambledAt, password.size() + 1);

    int count = 0;
    for (const Share& s : account.Shares) {
        if (count == static_cast<int>(kMaxShares)) break;
        if (!StorableShare(s)) continue;
        PutShare(out, s);
        ++count;
    }
    if (written) *written = count;
    return out;
}

int DecodeAccount(Account& account, std::string_view bytes, std::string_view fileUserName) {
    ClearShares(account);
    Reader r(bytes);
    std::string name;
    const bool nameOk = ReadHeadField(r, false, name);
    account.UserName = nameOk && IsSafeUserName(name) ? name : std::string(fileUserName);
    if (!nameOk || !ReadHeadField(r, true, account.Password)) return 0;

    while (account.Shares.size() < kMaxShares && !r.AtEnd()) {
        Share share;
        if (!ReadShare(r, share)) break;
        account.Shares.push_back(std::move(share));
    }
    SortShares(account);
    return static_cast<int>(account.Shares.size());
}

int LoadAccount(Account& account, const std::string& fileName, std::string_view defaultUserName) {
    const std::optional<std::string> bytes = platform::ReadFilePrefix(fileName, kMaxFileSize);
    if (!bytes) {
        ClearShares(account);
        account.UserName = defaultUserName;
        return 0;
    }
    const std::string ownName = FileUserName(fileName);
    return DecodeAccount(account, *bytes, IsSafeUserName(ownName) ? std::string_view(ownName) : defaultUserName);
}

int SaveAccount(const Account& account, const std::string& fileName) {
    int written = 0;
    const std::optional<std::string> bytes = EncodeAccount(account, &written);
    if (!bytes || fileName.empty()) return -1;
    return platform::WriteFileAtomically(fileName, *bytes, 0600) ? written : -1;
}

}  // namespace corvane::accounts
