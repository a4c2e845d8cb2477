#pragma once
// The account file "<user>.shr" in the data folder, byte-exact:
//
//   L1 (u32 LE) = length of UserName + 1, UserName, 0
//   L2 (u32 LE) = length of Password + 1, Password and its 0, every one of
//                 the L2 bytes XOR-ed with 0x5A
//   share records to the end of the file, in list order:
//     Flags (i32 LE), Added (eight u16 LE), Name, 0, Path, 0
//
// No header, no count, no checksum. The anonymous account without shares is
// 19 bytes.
//
// Reading is defensive, as account files may be damaged or foreign: lengths
// beyond the 128-byte fields, texts over 259 bytes, more than 1024 records or
// a file cut short never reach memory outside their fields; every whole and
// valid record before the first bad one is kept.
//
// Thread-safe in the sense that every function touches only its arguments and
// the file it is given; callers guard the account (see account_table.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/account.h"

namespace corvane::accounts {

inline constexpr unsigned char kScrambleByte = 0x5A;
inline constexpr const char* kAnonymousUserName = "anonymous";

// XORs every byte with the scramble byte; applying it twice restores them.
void ScramblePassword(char* bytes, std::size_t length);

// True when the user name may become part of a file name: 1 to 127 bytes,
// no '/', '\', zero byte or control character, and not "." or "..".
bool IsSafeUserName(std::string_view userName);

// The data folder's file for this user name ("<folder>/<user>.shr"); the
// empty text when the name is not a safe file name.
std::string AccountFileName(std::string_view userName);

// The file's bytes for the account, or nothing when the account cannot be
// stored: an unsafe user name, or a password over 127 bytes or holding a zero
// byte. Shares whose name or path cannot be stored (over 259 bytes, zero
// byte) are left out. `written`, when given, receives the number of share
// records in the result.
std::optional<std::string> EncodeAccount(const Account& account, int* written = nullptr);

// Fills the account from a file's bytes (after ClearShares). `fileUserName`
// stands in for a stored user name that is missing, damaged or not a safe
// file name. Returns the number of shares read, then sorted.
int DecodeAccount(Account& account, std::string_view bytes, std::string_view fileUserName);

// Loads the account from `fileName`. A file that cannot be opened gives an
// account without shares or password under `defaultUserName`. A stored user
// name that is not a safe file name is replaced by the file's own name
// without ".shr". Returns the share count.
int LoadAccount(Account& account, const std::string& fileName, std::string_view defaultUserName);

// Writes the account to `fileName` through a temporary file renamed over the
// old one, with mode 0600 (the file holds the password). Returns the number
// of share records written, or -1 when nothing was written (the account cannot
// be stored, or the file could not be written); the old file then stays as it
// was.
int SaveAccount(const Account& account, const std::string& fileName);

}  // namespace corvane::accounts
