#include "tests/support/stamped_program.h"

#include "platform/system/version_stamp.h"

#include <fstream>
#include <iterator>

namespace ferlio::test {

std::string Restamped(std::string program, const std::string &version)
{
    const auto section = platform::versionStampSection(program);
    const std::string stamp = std::string("FERLIO-VERSION-") + "STAMP:" + version;
    if (!section || stamp.size() >= section->second)
        return {};
    program.replace(section->first, section->second,
                    stamp + std::string(section->second - stamp.size(), '\0'));
    return program;
}

std::string StampedProgram(const std::string &version)
{
    std::ifstream in(FERLIO_ARGS_RECORDER, std::ios::binary);
    return Restamped(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                     version);
}

} // namespace ferlio::test
