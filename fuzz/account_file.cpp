// An account file (<user>.shr): user name, scrambled password and shares.

#include "accounts/account_file.h"
#include "fuzz_input.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    accounts::Account account;
    accounts::DecodeAccount(account, fuzzing::AsText(data, size), "fuzz");
    // Whatever was read can be written again.
    accounts::EncodeAccount(account);
    return 0;
}
