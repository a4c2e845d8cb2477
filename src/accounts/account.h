#pragma once
// A user account with its share list, and the operations on one account.
//
// An `Account` is a plain value: it has no lock of its own. The accounts of
// the running program live in the account table (accounts/account_table.h),
// whose lock guards them; the functions here run where the caller runs and
// touch only the account they are given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"

namespace corvane::accounts {

// Bits of `Share::Flags`.
inline constexpr std::int32_t kShareRead = 1;       // listed, files downloadable
inline constexpr std::int32_t kShareFull = 2;       // upload, delete, rename, make/remove folders
inline constexpr std::int32_t kShareInvisible = 4;  // not listed in "/", reachable by name
inline constexpr std::int32_t kShareDisabled = 8;   // neither listed nor reachable; only honoured

// Capacities fixed by the account file: the name and path of a share and the
// user name and password are byte counts before the terminating zero.
inline constexpr std::size_t kMaxShares = 1024;
inline constexpr std::size_t kMaxShareText = 259;
inline constexpr std::size_t kMaxUserText = 127;

// Sort keys of `Account::ShareSortKey`.
inline constexpr std::int32_t kSortNone = 0;
inline constexpr std::int32_t kSortByAdded = 1;
inline constexpr std::int32_t kSortByName = 2;
inline constexpr std::int32_t kSortByPath = 3;

struct Share {
    std::int32_t flags = 0;
    platform::SystemTime added{};  // local time the share was added
    std::string name;              // the folder name clients see under "/"
    std::string path;              // the local folder, absolute

    bool operator==(const Share&) const = default;
};

struct Account {
    std::vector<Share> shares;  // list order; at most kMaxShares
    std::int32_t shareSortKey = kSortByAdded;
    std::int32_t shareSortDescending = 0;
    std::string userName;
    std::string password;  // plain in memory; scrambled only in the file

    bool operator==(const Account&) const = default;
};

// Removes every share, resets the sort state to (by date, ascending) and
// empties the user name and password.
void ClearShares(Account& account);

// Appends a share stamped with the current local time (platform clock), then
// sorts. Refused (false, account unchanged) when the account already holds
// kMaxShares shares, or when the name or path is longer than kMaxShareText
// bytes or holds a zero byte: such a share could not be written to the file
// and would cut off every share after it on the next load. Names and paths
// are not checked for duplicates here; the share editor does that.
bool AddShare(Account& account, std::string_view name, std::string_view path, std::int32_t flags);

// Deletes the share at `index`; the shares behind it keep their order.
// False when the index is out of range.
bool RemoveShare(Account& account, int index);

// Orders the shares by ShareSortKey (1 date, 2 name, 3 path; names and paths
// compared without case) and ShareSortDescending (0 or 1). Stable: equal
// shares keep their relative order. Any other key or direction leaves the
// list as it is.
void SortShares(Account& account);

}  // namespace corvane::accounts
