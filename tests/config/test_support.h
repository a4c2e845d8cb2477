#pragma once
// The shared helpers the config tests use: environment variables set for
// one test, a scratch folder and file bytes.

#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace corvane::config::testing {

using corvane::testing::ReadFile;
using corvane::testing::ScopedEnv;
using corvane::testing::WriteFile;

}  // namespace corvane::config::testing
