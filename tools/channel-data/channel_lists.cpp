// channel_lists: writes one language's channel editor lists (genre.txt, language.txt, speed.txt,
// country.txt) from the shipped channel library's source list and the iso-codes package.
//
//   channel_lists <source list> <language code> <output folder> [<iso-codes json folder> <locale folder>]
//
// The iso-codes folders default to /usr/share/iso-codes/json and /usr/share/locale.

#include "tools/channel-data/attribute_lists.h"
#include "tools/channel-data/channel_source.h"

#include <QCoreApplication>
#include <cstdio>

using namespace ferlio;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: channel_lists <source list> <language code> <output folder> "
                             "[<iso-codes json folder> <locale folder>]\n");
        return 2;
    }
    const IsoCodes iso {argc == 6 ? argv[4] : "/usr/share/iso-codes/json",
                        argc == 6 ? argv[5] : "/usr/share/locale"};
    ChannelSource library;
    AttributeLists lists;
    std::string error;
    if (!ReadChannelSource(argv[1], library, error) ||
        !BuildAttributeLists(iso, argv[2], library, lists, error) ||
        !WriteAttributeLists(lists, argv[3], error)) {
        std::fprintf(stderr, "channel_lists: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
