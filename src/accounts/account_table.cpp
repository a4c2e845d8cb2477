/*
 * Holds the program's accounts in a vector of slots behind a reader-writer lock, together with the
 * current-account index, and ties each account to its file. Loading reads a file before taking the
 * lock and inserts the account under it. Saving encodes the account under the shared lock and
 * writes the file after releasing it, with saveMutex_ held around the whole save so that file
 * writes happen one at a time. Look-ups match user names without case and return the first hit,
 * which is why loading and adding refuse a second account with the same name.
 */
#include "account_table.h"

#include "accounts/account_file.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/text.h"

namespace corvane::accounts {

namespace {

// The stored user name is kept when it is safe, so slot 0 need not be named "anonymous" if its
// file holds another name.
Account LoadAnonymousFile() {
    Account account;
    LoadAccount(account, AccountFileName(kAnonymousUserName), kAnonymousUserName);
    return account;
}

// Matches the password check in EncodeAccount, so AddAccount refuses a password that could never
// be written.
bool StorablePassword(std::string_view password) {
    return password.size() <= kMaxUserText && password.find('\0') == std::string_view::npos;
}

}  // namespace

AccountTable::AccountTable() = default;

int AccountTable::LoadAnonymous() {
    // The file is read before the lock is taken, so readers are not held up by the disk.
    Account anonymous = LoadAnonymousFile();
    SortShares(anonymous);
    const int shares = static_cast<int>(anonymous.shares.size());
    std::unique_lock lock(lock_);
    // Every other account is dropped here; LoadOtherAccounts refills them afterwards.
    slots_.clear();
    slots_.push_back(std::move(anonymous));
    current_ = 0;
    return shares;
}

int AccountTable::LoadOtherAccounts() {
    int added = 0;
    for (const std::string& name : platform::ListFilesWithSuffix(platform::DataFolder(), ".shr")) {
        // Cuts the four bytes of ".shr" off the listed name: "bob.shr" becomes "bob".
        const std::string fileUser = name.substr(0, name.size() - 4);
        if (platform::EqualsNoCase(fileUser, kAnonymousUserName)) continue;
        Account account;
        // The file's name stands in only when the stored name is unusable, so the account may
        // carry a stored name that differs from its file.
        LoadAccount(account, platform::DataFile(name), fileUser);
        // The lock is taken once per file, so look-ups from session threads can run between two
        // loads.
        std::unique_lock lock(lock_);
        if (slots_.size() >= static_cast<std::size_t>(kMaxAccounts)) break;
        // Checked against the stored name; the account already in the table under that name stays.
        if (FindLocked(account.userName) >= 0) continue;
        slots_.push_back(std::move(account));
        ++added;
    }
    return added;
}

int AccountTable::ReloadAnonymous() {
    Account anonymous = LoadAnonymousFile();
    std::unique_lock lock(lock_);
    // Makes sure a slot 0 exists even if LoadAnonymous never ran, so the sort state below has
    // something to copy.
    if (slots_.empty()) slots_.emplace_back();
    // The file stores no sort state and decoding resets it, so it is carried over from the old
    // slot 0.
    anonymous.shareSortKey = slots_[0].shareSortKey;
    anonymous.shareSortDescending = slots_[0].shareSortDescending;
    SortShares(anonymous);
    slots_[0] = std::move(anonymous);
    return static_cast<int>(slots_[0].shares.size());
}

int AccountTable::SaveAll() {
    // Held for the whole loop, so no AddAccount, DeleteAccount or single save can interleave with
    // these writes.
    std::lock_guard save(saveMutex_);
    int saved = 0;
    // Count() is read again on each pass because lock_ is released between accounts; an index that
    // has vanished fails in SaveIndexLocked and is not counted.
    for (int i = 0; i < Count(); ++i) {
        if (SaveIndexLocked(i) >= 0) ++saved;
    }
    return saved;
}

int AccountTable::AddAccount(std::string_view userName, std::string_view password) {
    // Checked before any lock, as neither test depends on the table.
    if (!IsSafeUserName(userName) || !StorablePassword(password)) return -1;
    // Taken first, as the lock order requires; holding it until the save keeps DeleteAccount from
    // removing or shifting the new slot before it is written.
    std::lock_guard save(saveMutex_);
    int index = -1;
    {
        std::unique_lock lock(lock_);
        if (slots_.size() >= static_cast<std::size_t>(kMaxAccounts) || FindLocked(userName) >= 0) return -1;
        Account account;
        account.userName = userName;
        account.password = password;
        slots_.push_back(std::move(account));
        index = static_cast<int>(slots_.size()) - 1;
        current_ = index;
    }
    // Written after the exclusive lock is released, so session threads are not held up by the
    // disk.
    SaveIndexLocked(index);
    return index;
}

bool AccountTable::DeleteAccount(int index) {
    std::lock_guard save(saveMutex_);
    std::string fileName;
    {
        std::unique_lock lock(lock_);
        // index <= 0 protects slot 0 whatever its name.
        if (index <= 0 || index >= static_cast<int>(slots_.size())) return false;
        const Account& account = slots_[static_cast<std::size_t>(index)];
        if (platform::EqualsNoCase(account.userName, kAnonymousUserName)) return false;
        // The file name is taken before the erase, while the account still exists.
        fileName = AccountFileName(account.userName);
        slots_.erase(slots_.begin() + index);
        // Example: three slots, current 2, delete 1; two slots remain, so current becomes 0.
        if (current_ >= static_cast<int>(slots_.size())) current_ = 0;
    }
    // Removed outside lock_ but under saveMutex_, like every other file write.
    if (!fileName.empty()) platform::RemoveFile(fileName);
    return true;
}

bool AccountTable::EditAccount(int index, const std::function<void(Account&)>& edit, bool save) {
    {
        std::unique_lock lock(lock_);
        if (index < 0 || index >= static_cast<int>(slots_.size())) return false;
        edit(slots_[static_cast<std::size_t>(index)]);
    }
    // saveMutex_ is taken only after lock_ is released, as the lock order requires.
    if (save) SaveAccountAt(index);
    return true;
}

int AccountTable::SaveAccountAt(int index) {
    std::lock_guard save(saveMutex_);
    return SaveIndexLocked(index);
}

int AccountTable::SaveIndexLocked(int index) {
    std::optional<std::string> bytes;
    std::string fileName;
    int written = 0;
    {
        // The shared lock is enough to encode; the bytes and the file name are copied out so that
        // the write below runs without lock_.
        std::shared_lock lock(lock_);
        if (index < 0 || index >= static_cast<int>(slots_.size())) return -1;
        const Account& account = slots_[static_cast<std::size_t>(index)];
        bytes = EncodeAccount(account, &written);
        fileName = AccountFileName(account.userName);
    }
    // An empty file name means an unsafe user name, which gives -1 just like an account that
    // cannot be encoded.
    if (!bytes || fileName.empty()) return -1;
    return platform::WriteFileAtomically(fileName, *bytes, 0600) ? written : -1;
}

int AccountTable::CurrentAccount() const {
    std::shared_lock lock(lock_);
    return current_;
}

void AccountTable::SetCurrentAccount(int index) {
    std::unique_lock lock(lock_);
    if (index >= 0 && index < static_cast<int>(slots_.size())) current_ = index;
}

int AccountTable::Count() const {
    std::shared_lock lock(lock_);
    return static_cast<int>(slots_.size());
}

int AccountTable::FindAccount(std::string_view userName) const {
    std::shared_lock lock(lock_);
    return FindLocked(userName);
}

// Linear scan; the caller must already hold lock_ in either mode.
int AccountTable::FindLocked(std::string_view userName) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (platform::EqualsNoCase(slots_[i].userName, userName)) return static_cast<int>(i);
    }
    return -1;
}

bool AccountTable::ReadAccount(std::string_view userName, const std::function<void(const Account&)>& read) const {
    std::shared_lock lock(lock_);
    const int index = FindLocked(userName);
    if (index < 0) return false;
    read(slots_[static_cast<std::size_t>(index)]);
    return true;
}

std::optional<Account> AccountTable::SnapshotOf(std::string_view userName) const {
    std::shared_lock lock(lock_);
    const int index = FindLocked(userName);
    if (index < 0) return std::nullopt;
    // Copied while the shared lock is held; the copy stays valid after it is released.
    return slots_[static_cast<std::size_t>(index)];
}

std::optional<Account> AccountTable::SnapshotAt(int index) const {
    std::shared_lock lock(lock_);
    if (index < 0 || index >= static_cast<int>(slots_.size())) return std::nullopt;
    return slots_[static_cast<std::size_t>(index)];
}

std::vector<std::string> AccountTable::UserNames() const {
    std::shared_lock lock(lock_);
    std::vector<std::string> names;
    names.reserve(slots_.size());
    for (const Account& a : slots_) names.push_back(a.userName);
    return names;
}

AccountTable& Accounts() {
    // A function-local static, created on the first call; C++ runs that initialization once even
    // when threads call at the same time.
    static AccountTable table;
    return table;
}

}  // namespace corvane::accounts
