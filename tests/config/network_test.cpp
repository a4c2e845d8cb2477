// The network values: their text forms, the file with defaults for what is
// missing or unreadable, the command line's overrides and the user's change.

#include "config/network.h"

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace corvane::config {
namespace {

TEST(Network, FileValuesFallBackToDefaults) {
    const Network defaults;
    EXPECT_EQ(ParseNetwork(""), defaults);
    const Network parsed = ParseNetwork(
        "[Network]\nListen=127.0.0.1,  ::1 ,0.0.0.0\nPassivePorts= 50000 - 50100 \nPassiveAddress=203.0.113.7\n");
    EXPECT_EQ(parsed.listenAddresses, (std::vector<std::string>{"127.0.0.1", "::1", "0.0.0.0"}));
    EXPECT_EQ(parsed.passivePorts, (PortRange{50000, 50100}));
    EXPECT_EQ(parsed.passiveAddress, "203.0.113.7");
    EXPECT_EQ(ParseNetwork(NetworkIniText(parsed)), parsed);
    // One bad address drops the whole list rather than listen on a part.
    const Network bad = ParseNetwork("[Network]\nListen=127.0.0.1, nowhere\nPassivePorts=9-8\nPassiveAddress=::1\n");
    EXPECT_EQ(bad, defaults);
}

TEST(Network, OverridesWinUntilTheUserChooses) {
    testing::ScratchFolder folder;
    const std::string file = folder.File("network.ini");
    testing::WriteFile(file, "[Network]\nListen=127.0.0.1\nPassivePorts=40000-40001\n");
    LoadNetwork(file);
    NetworkOverrides overrides;
    overrides.listenAddresses = {"::1"};
    overrides.passiveAddress = "10.0.0.1";
    SetNetworkOverrides(overrides);
    EXPECT_EQ(CurrentNetwork().listenAddresses, std::vector<std::string>{"::1"});
    EXPECT_EQ(CurrentNetwork().passivePorts, (PortRange{40000, 40001}));
    EXPECT_EQ(CurrentNetwork().passiveAddress, "10.0.0.1");

    Network chosen;
    chosen.passivePorts = {50000, 50000};
    ASSERT_TRUE(UpdateNetwork(chosen, file));
    EXPECT_EQ(CurrentNetwork(), chosen);
    LoadNetwork(file);
    EXPECT_EQ(CurrentNetwork(), chosen);
    LoadNetwork(folder.File("missing.ini"));
    EXPECT_EQ(CurrentNetwork(), Network{});
}

}  // namespace
}  // namespace corvane::config
