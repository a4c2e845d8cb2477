#pragma once
// Helpers shared by the account tests: a scratch data folder, the shared
// fixed clock, and builders for account file bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data_folder.h"
#include "support/fixed_clock.h"
#include "support/scratch_folder.h"

namespace corvane::accounts::testing {

// A fresh folder made the process's data folder for the life of the object.
class ScratchDataFolder : public corvane::testing::ScratchFolder {
public:
    ScratchDataFolder() : ScratchFolder("corvane-accounts") { platform::SetDataFolder(Path()); }
};

using corvane::testing::FixedClock;

inline std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The head of an account file: user name and password fields, scrambled.
inline std::string Head(std::string_view user, std::string_view password) {
    std::string s = U32(static_cast<std::uint32_t>(user.size() + 1)) + std::string(user) + '\0';
    s += U32(static_cast<std::uint32_t>(password.size() + 1));
    for (char c : std::string(password) + '\0') s.push_back(static_cast<char>(c ^ 0x5A));
    return s;
}

// One share record with the time 2024-05-06 (Monday) 07:08:09.010 plus `minute`.
inline std::string Record(std::int32_t flags, std::string_view name, std::string_view path, std::uint16_t minute = 8) {
    std::string s = U32(static_cast<std::uint32_t>(flags));
    const std::uint16_t words[] = {2024, 5, 1, 6, 7, minute, 9, 10};
    for (std::uint16_t w : words) {
        s.push_back(static_cast<char>(w & 0xFF));
        s.push_back(static_cast<char>(w >> 8));
    }
    return s + std::string(name) + '\0' + std::string(path) + '\0';
}

}  // namespace corvane::accounts::testing
