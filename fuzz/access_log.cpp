// The access log: binary records appended by every client action and read
// back by the statistics and at start-up, by both of its readers.

#include "fuzz_input.h"
#include "records/access_log.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::InputFile file(".log");
    const std::string& path = file.Holding(fuzzing::AsText(data, size));
    std::size_t visited = records::ForEachAccessRecord(path, [](const records::AccessRecordView& record) {
        records::NormaliseLogPath(record.path);
    });
    records::AccessLogFile log = records::OpenAccessLogForReading(path);
    records::AccessRecord record;
    while (records::ReadAccessRecord(log, record)) --visited;
    records::CloseAccessLog(log);
    return 0;
}
