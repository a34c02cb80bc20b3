#include "platform/system/version_stamp.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

// The marker is split in the source so that this file's own search text is not a stamp.
#define FERLIO_STAMP_MARKER                                                                                  \
    "FERLIO-VERSION-"                                                                                        \
    "STAMP:"
__attribute__((used)) const char stamp[] = FERLIO_STAMP_MARKER FERLIO_VERSION;
constexpr std::string_view marker = FERLIO_STAMP_MARKER;

bool isVersionChar(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
}

} // namespace

std::string programVersion()
{
    return stamp + marker.size();
}

std::optional<std::string> readVersionStamp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1)) {
        size_t begin = at + marker.size();
        size_t end = begin;
        while (end < data.size() && end - begin < 40 && isVersionChar(data[end]))
            ++end;
        if (end > begin && std::isdigit(static_cast<unsigned char>(data[begin])))
            return data.substr(begin, end - begin);
    }
    return std::nullopt;
}

} // namespace platform
