// A language file (.lng): an INI text of sections and keys.

#include "config/language.h"
#include "fuzz_input.h"
#include "platform/ini_file.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::InputFile file(".lng");
    const std::string& path = file.Holding(fuzzing::AsText(data, size));
    config::ReadLanguageTexts(path);
    platform::ReadIniString(path, "Language", "Name", "");
    return 0;
}
