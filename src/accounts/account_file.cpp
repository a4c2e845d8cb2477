/*
 * Turns an Account into the bytes of its account file and back, and reads or writes such files
 * whole. EncodeAccount writes the length-prefixed user name, the scrambled password with its zero,
 * then one record per storable share. DecodeAccount reads the same fields through a bounds-checked
 * ByteReader and keeps every record before the first one that fails. LoadAccount and SaveAccount
 * wrap the two with a size-capped read and an atomic write, and pass on a fallback user name taken
 * from the file's own name.
 */
#include "account_file.h"

#include <cstdint>

#include "platform/binary_codec.h"
#include "platform/data_folder.h"
#include "platform/files.h"

namespace corvane::accounts {

namespace {

// 128 bytes: the 127-byte text plus its zero; kShareTextField is 260 in the same way.
constexpr std::size_t kUserField = kMaxUserText + 1;  // L1 and L2 may not exceed it
constexpr std::size_t kShareTextField = kMaxShareText + 1;
// Flags (4 bytes) and Added as eight 16-bit fields (16 bytes); with the fields above this caps the
// file at 2 * 132 + 1024 * 540 = 553224 bytes.
constexpr std::size_t kRecordHead = 4 + 16;
// Nothing past this can belong to a readable account, so a huge foreign file
// is never read whole.
constexpr std::size_t kMaxFileSize = 2 * (4 + kUserField) + kMaxShares * (kRecordHead + 2 * kShareTextField);
constexpr std::string_view kSuffix = ".shr";

// One length-prefixed field of the account head (user name or password).
// The text ends at the first zero byte within the field, or one byte before
// its end where the terminating zero belongs.
bool ReadHeadField(platform::ByteReader& in, bool scrambled, std::string& out) {
    std::string_view raw;
    if (!in.ReadLengthPrefixed(1, kUserField, raw)) return false;
    // The last byte is where the terminating zero belongs and is dropped unread, so a field whose
    // zero is missing still yields at most 127 bytes.
    std::string bytes(raw.substr(0, raw.size() - 1));
    // The zero is stored scrambled too, so descrambling must come before the search for it in the
    // next step.
    if (scrambled) ScramblePassword(bytes.data(), bytes.size());
    out.assign(platform::TextBeforeZero(bytes));
    return true;
}

// Flags and date go straight into the share, but name and path are assigned only once all four
// fields have been read; on false the caller discards the share.
bool ReadShare(platform::ByteReader& in, Share& share) {
    std::string_view name;
    std::string_view path;
    if (!in.ReadI32(share.flags) || !in.ReadTime(share.added) || !in.ReadZeroTerminated(kShareTextField, name) ||
        !in.ReadZeroTerminated(kShareTextField, path))
        return false;
    share.name.assign(name);
    share.path.assign(path);
    return true;
}

// A zero byte inside name or path would end that text early when read back and shift every later
// field.
bool StorableShare(const Share& s) {
    return s.name.size() <= kMaxShareText && s.path.size() <= kMaxShareText && s.name.find('\0') == std::string::npos &&
           s.path.find('\0') == std::string::npos;
}

// Field order must match ReadShare: flags, date, name, path.
void WriteShare(platform::ByteWriter& out, const Share& s) {
    out.WriteI32(s.flags);
    out.WriteTime(s.added);
    out.WriteZeroTerminated(s.name);
    out.WriteZeroTerminated(s.path);
}

// The file's name without its folder and without ".shr".
std::string FileUserName(const std::string& fileName) {
    std::string_view base(fileName);
    const std::size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    // For "/data/bob.shr" the slash cut leaves "bob.shr" and the suffix cut leaves "bob"; the
    // suffix is compared with its case, so "bob.SHR" stays whole.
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
        // Bytes below 0x20 include the zero byte, so a name that would end early when stored is
        // refused too.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string AccountFileName(std::string_view userName) {
    if (!IsSafeUserName(userName)) return {};
    return platform::DataFile(std::string(userName) + std::string(kSuffix));
}

std::optional<std::string> EncodeAccount(const Account& account, int* written) {
    const std::string& password = account.password;
    if (!IsSafeUserName(account.userName)) return std::nullopt;
    if (password.size() > kMaxUserText || password.find('\0') != std::string::npos) return std::nullopt;

    platform::ByteWriter out;
    out.WriteLengthPrefixedText(account.userName);
    // The password's bytes and its zero are stored scrambled.
    std::string scrambled = password + '\0';
    ScramblePassword(scrambled.data(), scrambled.size());
    // L2 counts the zero as well: a 5-byte password gives L2 = 6.
    out.WriteU32(static_cast<std::uint32_t>(scrambled.size()));
    out.WriteBytes(scrambled);

    int count = 0;
    for (const Share& s : account.shares) {
        // Once 1024 records are out, later shares are dropped silently; only `written` shows it.
        if (count == static_cast<int>(kMaxShares)) break;
        // A skipped share is not counted, so it does not use up one of the 1024 records.
        if (!StorableShare(s)) continue;
        WriteShare(out, s);
        ++count;
    }
    if (written) *written = count;
    return out.Take();
}

int DecodeAccount(Account& account, std::string_view bytes, std::string_view fileUserName) {
    // Every early return therefore leaves no shares and an empty password, with the sort state
    // back at by date, ascending.
    ClearShares(account);
    platform::ByteReader in(bytes);
    std::string name;
    const bool nameOk = ReadHeadField(in, false, name);
    // A field that reads but holds an unsafe name still lets reading go on to the password; only
    // the name is replaced.
    account.userName = nameOk && IsSafeUserName(name) ? name : std::string(fileUserName);
    // Without both head fields the start of the first record is unknown, so nothing after them is
    // read.
    if (!nameOk || !ReadHeadField(in, true, account.password)) return 0;

    // Stops at 1024 shares, at the end of the bytes, or at the first record that cannot be read
    // whole; records already read stay.
    while (account.shares.size() < kMaxShares && !in.AtEnd()) {
        Share share;
        if (!ReadShare(in, share)) break;
        account.shares.push_back(std::move(share));
    }
    SortShares(account);
    return static_cast<int>(account.shares.size());
}

int LoadAccount(Account& account, const std::string& fileName, std::string_view defaultUserName) {
    const std::optional<std::string> bytes = platform::ReadFilePrefix(fileName, kMaxFileSize);
    // An unreadable file gives the same empty account as a failed decode, under the caller's
    // default name.
    if (!bytes) {
        ClearShares(account);
        account.userName = defaultUserName;
        return 0;
    }
    const std::string ownName = FileUserName(fileName);
    // The user name falls back from the stored one, to the file's own name, to defaultUserName.
    return DecodeAccount(account, *bytes, IsSafeUserName(ownName) ? std::string_view(ownName) : defaultUserName);
}

int SaveAccount(const Account& account, const std::string& fileName) {
    int written = 0;
    const std::optional<std::string> bytes = EncodeAccount(account, &written);
    // An empty file name is what AccountFileName gives for an unsafe user name.
    if (!bytes || fileName.empty()) return -1;
    return platform::WriteFileAtomically(fileName, *bytes, 0600) ? written : -1;
}

}  // namespace corvane::accounts
