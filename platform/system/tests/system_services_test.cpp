#include "platform/fs/files.h"
#include "platform/system/network_adapters.h"
#include "platform/system/power.h"
#include "platform/system/version_stamp.h"
#include "tests/support/stamped_program.h"

#include <QTemporaryDir>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

TEST(NetworkAdapters, ListsHardwareAddressesWithoutLoopback)
{
    for (const auto &adapter : platform::networkAdapters()) {
        EXPECT_NE(adapter.name, "lo");
        EXPECT_FALSE(adapter.address.empty());
        EXPECT_LE(adapter.address.size(), 8u);
    }
}

TEST(VersionStamp, ReadBackFromExecutablesAndFiles)
{
    EXPECT_EQ(platform::programVersion(), FERLIO_TEST_VERSION);
    EXPECT_EQ(platform::readVersionStamp(platform::executablePath()).value_or(""),
              platform::programVersion());
    QTemporaryDir dir;
    const std::string stamped = dir.path().toStdString() + "/stamped.bin";
    ASSERT_TRUE(platform::writeFileAtomically(stamped, ferlio::test::StampedProgram("2.10.3.7")));
    EXPECT_EQ(platform::readVersionStamp(stamped).value_or(""), "2.10.3.7");
    // The stamp's text anywhere else in a file is no stamp: a script can carry it in a comment.
    // Put together at run time, so that this executable holds no second stamp.
    const std::string marker = std::string("FERLIO-VERSION-") + "STAMP:";
    const std::string script = dir.path().toStdString() + "/script.sh";
    ASSERT_TRUE(platform::writeFileAtomically(script, "#!/bin/sh\n# " + marker + "99.0.0.0\n"));
    EXPECT_FALSE(platform::readVersionStamp(script).has_value());
    const std::string fakeElf = dir.path().toStdString() + "/fake.elf";
    ASSERT_TRUE(platform::writeFileAtomically(fakeElf, std::string("\x7f"
                                                                   "ELF\2\1\1\0junk ",
                                                                   13) +
                                                           marker + "2.10.3.7"));
    EXPECT_FALSE(platform::readVersionStamp(fakeElf).has_value());
    const std::string plain = dir.path().toStdString() + "/plain.bin";
    ASSERT_TRUE(platform::writeFileAtomically(plain, "nothing here"));
    EXPECT_FALSE(platform::readVersionStamp(plain).has_value());
    EXPECT_FALSE(platform::readVersionStamp(plain + ".missing").has_value());
}

// Section-name offsets are the file's to choose: ones whose sums wrap round give no stamp and no
// exception.
TEST(VersionStamp, WrappingSectionNameOffsetsGiveNoStamp)
{
    const std::uint64_t offsets[] = {~std::uint64_t(0) - 19, ~std::uint64_t(0) - 15, ~std::uint64_t(0) - 7,
                                     std::uint64_t(1) << 63};
    QTemporaryDir dir;
    for (std::uint64_t namesAt : offsets) {
        SCOPED_TRACE(namesAt);
        Elf64_Ehdr header {};
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = ELFCLASS64;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_shoff = sizeof header;
        header.e_shentsize = sizeof(Elf64_Shdr);
        header.e_shnum = 2;
        header.e_shstrndx = 1;
        Elf64_Shdr sections[2] {};
        sections[0].sh_name = 12;
        sections[1].sh_offset = namesAt;
        sections[1].sh_size = 0x100;
        std::string file(reinterpret_cast<const char *>(&header), sizeof header);
        file.append(reinterpret_cast<const char *>(sections), sizeof sections);
        EXPECT_FALSE(platform::versionStampSection(file).has_value());
        const std::string path = dir.path().toStdString() + "/wrapped";
        ASSERT_TRUE(platform::writeFileAtomically(path, file));
        EXPECT_FALSE(platform::readVersionStamp(path).has_value());
    }
}

TEST(Power, HandlerStandsInForLogind)
{
    int calls = 0;
    platform::setPowerOffHandler([&] {
        ++calls;
        return false;
    });
    EXPECT_FALSE(platform::powerOff());
    platform::setPowerOffHandler([&] {
        ++calls;
        return true;
    });
    EXPECT_TRUE(platform::powerOff());
    EXPECT_EQ(calls, 2);
    platform::setPowerOffHandler({});
}

} // namespace
