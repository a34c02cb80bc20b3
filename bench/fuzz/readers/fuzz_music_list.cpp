// libFuzzer target: the local music list, Ferlio.m3u. What is read saves and reads back unchanged.
#include "channels/music_list.h"
#include "foundation/app_paths.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::application();
    static const bool placed = [] {
        ferlio::SetAppPathForTesting(fuzzing::folder());
        return true;
    }();
    (void)placed;
    fuzzing::writeFile(ferlio::MusicListFileName(), fuzzing::bytes(data, size));
    ferlio::MusicList list;
    list.LoadMusicList(0);
    const std::vector<std::string> entries = list.entries();
    if (!list.SaveMusicList())
        return 0;
    ferlio::MusicList again;
    again.LoadMusicList(0);
    fuzzing::check(again.entries() == entries, "the saved list reads back");
    return 0;
}
