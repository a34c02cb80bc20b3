#include "update/update_md5.h"

#include "platform/hash/md5.h"

#include <filesystem>

namespace ferlio {

std::string FileMD5(const std::string &fileName)
{
    std::error_code error;
    // A package not downloaded yet is the usual case, not worth a log line.
    if (!std::filesystem::is_regular_file(fileName, error))
        return {};
    return platform::fileMd5Hex(fileName).value_or("");
}

std::string StreamMD5(std::istream &stream)
{
    platform::Md5 md5;
    char buffer[64 * 1024];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0)
        md5.update(buffer, static_cast<std::size_t>(stream.gcount()));
    if (stream.bad())
        return {};
    return md5.finishHex();
}

std::string StrMD5(const std::string &text)
{
    return platform::md5Hex(text);
}

} // namespace ferlio
