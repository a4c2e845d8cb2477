// The block file: the addresses and user names refused at login.

#include "fuzz_input.h"
#include "records/timed_record_list.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::InputFile file(".blk");
    records::TimedRecordList list(records::FullListPolicy::kRefuse);
    list.LoadFromFile(file.Holding(fuzzing::AsText(data, size)));
    return 0;
}
