// libFuzzer entry: see engine_checks.h for what one input checks.

#include "engine_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvane::fuzz::CheckPortArgument(data, size);
    return 0;
}
