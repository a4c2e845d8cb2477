#pragma once
// The account table: every account of the running program, at most 1024,
// slot 0 always the account loaded from the anonymous account's file, and
// `CurrentAccount`, the account the shares page shows and edits.
//
// Threads and locks. Session threads read accounts at every FTP event while
// the main thread adds, edits, deletes and reloads them. One reader-writer
// lock (`lock_`) guards the slots, their accounts and CurrentAccount: readers
// (look-ups, snapshots, `ReadAccount`) take it shared, every change takes it
// exclusively. A second mutex (`saveMutex_`) orders the writes of account
// files, so the file written last always holds the latest state; it is taken
// before `lock_`, never the other way round. No file is written and no
// callback of the user interface runs while `lock_` is held exclusively, and
// the table never calls out to windows: callers redraw after a call returns.
//
// Callbacks given to ReadAccount / EditAccount run under `lock_` and must not
// call back into the table (the lock is not recursive) or touch windows.
//
// An index is valid only until the next change of the table: a session
// thread looks its account up by user name at every event (ReadAccount or
// SnapshotOf) and keeps no index between calls.

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/account.h"

namespace corvane::accounts {

inline constexpr int kMaxAccounts = 1024;

class AccountTable {
public:
    AccountTable();

    // --- start-up, reload, shutdown (main thread) ---

    // Empties the table and fills slot 0 from the anonymous account's file
    // (an account without shares under "anonymous" when there is none).
    // CurrentAccount becomes 0. Returns the share count of slot 0.
    int LoadAnonymous();

    // Appends every other account file of the data folder, in the order the
    // folder listing gives them, up to the table's capacity. Skipped: the
    // anonymous account's file (its name compared without case) and a file
    // whose user name, without case, is already in the table: such an
    // account could never be found at login, and saving it would overwrite
    // the other's file. Returns the number of accounts added.
    int LoadOtherAccounts();

    // Reloads slot 0 from the anonymous account's file, keeping its sort
    // state, and sorts again. Returns its share count.
    int ReloadAnonymous();

    // Saves every account in slot order to its file. Returns the number of
    // accounts written.
    int SaveAll();

    // --- accounts (main thread) ---

    // Appends an account without shares, saves it at once and makes it
    // CurrentAccount. -1 (nothing changed) when the table is full, the user
    // name is not a safe file name or already taken (without case), or the
    // password is over 127 bytes or holds a zero byte. A file that cannot be
    // written does not stop the account from being added.
    int AddAccount(std::string_view userName, std::string_view password);

    // Deletes the account at `index` and its file; the accounts behind it
    // move down by one. Slot 0 and an account named "anonymous" (without
    // case) cannot be deleted. CurrentAccount keeps its number, or becomes 0
    // when that slot no longer exists.
    bool DeleteAccount(int index);

    // Runs `edit` on the account at `index` under the exclusive lock, then,
    // when `save` is set, writes the account to its file (outside the lock).
    // False when the index is out of range. Use it for share changes (then
    // save), passwords (save) and sort order (no save: it is not stored).
    bool EditAccount(int index, const std::function<void(Account&)>& edit, bool save = true);

    // Writes the account at `index` to its file. Share count written, or -1.
    int SaveAccountAt(int index);

    int CurrentAccount() const;
    void SetCurrentAccount(int index);  // ignored when out of range

    // --- look-ups (any thread) ---

    int Count() const;

    // Index of the first account whose UserName equals `userName` without
    // case, or -1.
    int FindAccount(std::string_view userName) const;

    // Runs `read` on the first account named `userName` (without case) under
    // the shared lock. False, without calling it, when there is none.
    bool ReadAccount(std::string_view userName, const std::function<void(const Account&)>& read) const;

    // A copy of the first account named `userName` (without case), or of the
    // account at `index`, for use without holding the lock.
    std::optional<Account> SnapshotOf(std::string_view userName) const;
    std::optional<Account> SnapshotAt(int index) const;

    // The user names in slot order (for the user selector).
    std::vector<std::string> UserNames() const;

private:
    int FindLocked(std::string_view userName) const;
    int SaveIndexLocked(int index);  // needs saveMutex_; takes lock_ shared

    mutable std::shared_mutex lock_;
    std::mutex saveMutex_;
    std::vector<Account> slots_;  // guarded by lock_
    int current_ = 0;             // guarded by lock_
};

// The program's one account table.
AccountTable& Accounts();

}  // namespace corvane::accounts
