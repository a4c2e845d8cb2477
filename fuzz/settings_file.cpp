// The settings file: a fixed-size record read from the data folder, which
// anyone who can write there may have shaped.

#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::InputFile file(".cfg");
    config::Settings settings;
    config::LoadSettings(settings, file.Holding(fuzzing::AsText(data, size)));
    config::AccessLogFile(settings);
    config::FieldText(settings.customGreeting);
    config::FieldText(settings.languageName);
    // The stored image goes through the record unchanged.
    if (size >= config::kSettingsSize) {
        config::SettingsBytes bytes;
        std::memcpy(bytes.data(), data, bytes.size());
        if (config::ToBytes(config::FromBytes(bytes)) != bytes) std::abort();
    }
    return 0;
}
