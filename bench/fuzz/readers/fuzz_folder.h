// Shared by the reader fuzz targets: a private folder per process for the files a reader takes,
// removed at exit, and the checks of what the readers promise besides memory safety.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzzing {

inline char gFolder[] = "/tmp/ferlio-fuzz.XXXXXX";

// The private folder, with a trailing "/".
inline std::string folder()
{
    static const bool made = [] {
        if (!mkdtemp(gFolder))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(gFolder, ignored);
        });
        return true;
    }();
    (void)made;
    return std::string(gFolder) + "/";
}

inline std::string bytes(const uint8_t *data, size_t size)
{
    return std::string(reinterpret_cast<const char *>(data), size);
}

inline void writeFile(const std::string &path, const std::string &contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every regular file and link below the folder, relative to it.
inline std::vector<std::string> filesBelow(const std::string &root)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory())
            names.push_back(std::filesystem::relative(it->path(), root).string());
    return names;
}

// A promise of the reader was broken: libFuzzer keeps the input that shows it.
[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "promise broken: %s\n", what);
    std::abort();
}

inline void check(bool kept, const char *what)
{
    if (!kept)
        broken(what);
}

// Readers that pump events or use Qt text need an application object.
inline void application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace fuzzing
