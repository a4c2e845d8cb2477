#pragma once
// Helpers shared by the record tests: a scratch folder removed afterwards,
// raw file access for byte-exact checks, and the stored 32-bit value.

#include <cstdint>
#include <string>

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::records::testing {

using ScratchFolder = corvane::testing::ScratchFolder;
using corvane::testing::ReadFile;
using corvane::testing::WriteFile;

inline std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

}  // namespace corvane::records::testing
