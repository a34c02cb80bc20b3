// libFuzzer target: the MPEG audio header scan and both ID3 tags of an audio file. Writing one tag
// never loses the other, and a written tag reads back.
#include "fuzz_folder.h"
#include "recording/id3_tag.h"
#include "recording/mpeg_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzing::folder() + "audio.mp3";
    fuzzing::writeFile(path, fuzzing::bytes(data, size));
    ferlio::TMPEGData mpeg;
    ferlio::ReadMPEGData(mpeg, path);

    ferlio::TID3Tag tag;
    tag.FileName = path;
    const bool hadV1 = tag.ReadID3v1();
    const std::string v1Title = tag.V1Title.str();
    tag.ReadID3v2();
    tag.V2Title = "Fuzz title";
    tag.V2Comment = "comment";
    if (tag.WriteID3v2()) {
        ferlio::TID3Tag again;
        again.FileName = path;
        fuzzing::check(again.ReadID3v2() && again.V2Title.str() == "Fuzz title", "a written tag reads back");
        fuzzing::check(again.ReadID3v1() == hadV1, "writing version 2 keeps version 1");
        if (hadV1)
            fuzzing::check(again.V1Title.str() == v1Title, "version 1 keeps its title");
    }
    tag.V1Title = "Fuzz";
    if (tag.WriteID3v1()) {
        ferlio::TID3Tag again;
        again.FileName = path;
        fuzzing::check(again.ReadID3v1() && again.V1Title.str() == "Fuzz", "a written version 1 reads back");
    }
    return 0;
}
