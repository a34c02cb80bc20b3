// A program for the upgrade tests: it carries the version stamp section of every Ferlio build (so
// a test can restamp a copy with any version) and writes how it was started, "<count>|<arg1>|...",
// to the file named by FERLIO_ARGS_RECORD, whole or not at all.

#include "platform/system/version_stamp.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const char *record = std::getenv("FERLIO_ARGS_RECORD");
    if (!record || platform::programVersion().empty())
        return 0;
    std::string text = std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i)
        text += std::string("|") + argv[i];
    const std::string part = std::string(record) + ".part";
    std::FILE *file = std::fopen(part.c_str(), "wb");
    if (!file)
        return 1;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return std::rename(part.c_str(), record) == 0 ? 0 : 1;
}
