// debuglink: writes the contents of a ".gnu_debuglink" section that names a separate debug file by a
// path relative to the binary's folder (objcopy's own option keeps only the file's base name), so that
// gdb finds the debug file kept outside the application folder.
// Usage: debuglink <debug file> <name as seen from the binary's folder> <section file>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: debuglink <debug file> <link name> <section file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string debug((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes at most 4 GB a call.
    for (size_t at = 0; at < debug.size(); at += 1u << 30) {
        const size_t piece = std::min<size_t>(debug.size() - at, 1u << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(debug.data() + at), static_cast<uInt>(piece));
    }
    // The name, its terminating zero, padding to four bytes, then the CRC-32 in the file's byte order.
    std::string section = argv[2];
    section += '\0';
    section.append((4 - section.size() % 4) % 4, '\0');
    for (int i = 0; i < 4; ++i)
        section += static_cast<char>((crc >> (8 * i)) & 0xFF);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << section;
    out.close();
    if (!out) {
        std::fprintf(stderr, "debuglink: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
