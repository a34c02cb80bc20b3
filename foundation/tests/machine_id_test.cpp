#include "foundation/machine_id.h"

#include <gtest/gtest.h>

namespace {

using platform::NetworkAdapter;

NetworkAdapter adapter(int type, std::vector<unsigned char> address, bool gateway = false)
{
    return NetworkAdapter {"if", type, std::move(address), gateway};
}

const std::vector<unsigned char> zeros6(6, 0);
const std::vector<unsigned char> counting6 {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(MachineId, AddressScrambledWithTheKeyAsUpperCaseHex)
{
    EXPECT_EQ(ferlio::MachineIdFromAdapters({adapter(6, zeros6)}), "3B7EA1520DC9");
    EXPECT_EQ(ferlio::MachineIdFromAdapters({adapter(6, counting6)}), "3B6F8361499C");
    // The key repeats from its first byte after the sixth.
    EXPECT_EQ(ferlio::MachineIdFromAdapters({adapter(6, {0, 1, 2, 3, 4, 5, 6, 7})}), "3B7FA35109CC3D79");
    EXPECT_EQ(ferlio::MachineIdFromAdapters({}), "");
}

TEST(MachineId, AdapterChoice)
{
    const auto wireless = adapter(71, zeros6, true);
    const auto other = adapter(1, {0xff, 0, 0, 0, 0, 0});
    const auto ethernet = adapter(6, counting6);
    const auto ethernetGateway = adapter(6, {1, 1, 1, 1, 1, 1}, true);
    struct Case {
        const char *name;
        std::vector<NetworkAdapter> list;
        NetworkAdapter expected;
    } cases[] = {
        {"only a wireless adapter", {wireless}, wireless},
        {"Ethernet with a gateway wins", {wireless, ethernet, ethernetGateway}, ethernetGateway},
        {"several: first Ethernet", {wireless, other, ethernet}, ethernet},
        {"several, no Ethernet: first", {other, wireless}, other},
        {"one Ethernet", {ethernet}, ethernet},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ferlio::MachineIdFromAdapters(c.list), ferlio::MachineIdFromAdapters({c.expected}))
            << c.name;
}

TEST(MachineId, ComputedOncePerRun)
{
    ferlio::ResetMachineIdForTesting();
    std::string first = ferlio::GetMachineId();
    EXPECT_EQ(ferlio::GetMachineId(), first);
    if (!first.empty()) {
        EXPECT_EQ(first.size() % 2, 0u);
        EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
}

} // namespace
