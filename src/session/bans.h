#pragma once
// Automatic bans in the block list: an address whose failed logins banned
// it gets an enabled entry with the mark kBlockAutomatic and the time its
// ban ends. Such entries end by themselves (dropped once their time has
// passed), are never saved (a ban does not outlive the run), and are lifted
// by hand like any entry, which also ends the engine's ban.
//
// Threads: any; the block list's own lock guards every change.

#include <chrono>
#include <string>

namespace corvane::session {

// Puts (or renews) the automatic ban of `host` for `duration`.
void AddAutomaticBan(const std::string& host, std::chrono::seconds duration);
// Removes automatic bans whose time has passed; true when one went.
bool DropEndedBans();
// Removes every automatic ban (before the block list is saved).
void DropAutomaticBans();

}  // namespace corvane::session
