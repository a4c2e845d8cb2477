#pragma once
// The share editor's logic as plain functions: the name proposed for a
// folder, the checks made when OK is pressed, adding a share with its access
// record, and deleting one with its access record. Both the command line's
// /ADD and the windows' share editor use them, so they refuse the same input.
//
// Threads: main thread (they edit the account table, which takes its own
// lock; see accounts/account_table.h). The access log serialises its own
// appends.

#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/account.h"
#include "accounts/account_table.h"

namespace corvane::session {

// What pressing OK in the share editor gave.
enum class ShareEditResult {
    kAdded,                // the share was added and the account saved
    kFolderNotExists,      // the path is not an existing folder (or not absolute)
    kFolderAlreadyShared,  // the account already shares this path (without case)
    kNameEmpty,            // no name was given, e.g. for "/"
    kNameInvalid,          // the name holds '/' or '\', so clients could never reach it
    kNameTaken,            // the account already has a share of this name (without case)
    kNotStored,            // the account is full, or the name or path cannot be stored
    kNoAccount,            // the account index is out of range
};

// The path as the editor stores it: every trailing '/' removed, except for
// the root "/" itself.
std::string TrimSharePath(std::string_view path);

// The name proposed for a path: its last component, trailing '/' ignored.
// "/home/u/Music/" gives "Music"; "/" gives the empty name, which the user
// must fill in.
std::string DeriveShareName(std::string_view path);

// The flags of a new share: always readable, plus full access and invisible
// as ticked (1, 3, 5 or 7).
std::int32_t ShareFlagsFor(bool fullControl, bool invisible);

// The name check the editor runs on every change of the name: kAdded when
// the name may be used (OK enabled), else kNameEmpty, kNameInvalid or
// kNameTaken. Every share of the account counts, disabled ones included, so
// two shares never carry one name.
ShareEditResult CheckShareName(const accounts::Account& account, std::string_view name);

// Every check of OK, in the editor's order: `path` is trimmed in place (see
// TrimSharePath), then it must be an absolute path of an existing folder,
// not yet shared by the account, and the name must pass CheckShareName.
ShareEditResult CheckNewShare(const accounts::Account& account, std::string& path, std::string_view name);

// OK of the share editor on the account at `accountIndex`: runs
// CheckNewShare and, when it passes, adds the share (flags from
// ShareFlagsFor, stamped with the current time), saves the account to its
// file and appends a kind-49 record (host and user "system", path "/" +
// name, detail the local folder) to the access log at `logPath`. A refusal
// changes nothing and writes no record.
ShareEditResult AddShareFromEditor(accounts::AccountTable& table, int accountIndex, std::string path,
                                   std::string_view name, bool fullControl, bool invisible, const std::string& logPath);

// Deletes share `shareIndex` of the account at `accountIndex`, saves the
// account and appends a kind-51 record (host and user " ", path "/" + name,
// detail the local folder). False, with nothing changed and no record, when
// either index is out of range.
bool DeleteShareFromPage(accounts::AccountTable& table, int accountIndex, int shareIndex, const std::string& logPath);

// The language key of the warning for a refusal (msgFolderNotExists,
// msgFolderAlreadyShared), or empty when the language table has none.
std::string_view RefusalKey(ShareEditResult result);

// The text to show for a refusal: the language text where there is one,
// otherwise a plain English sentence. Empty for kAdded.
std::string RefusalText(ShareEditResult result);

}  // namespace corvane::session
