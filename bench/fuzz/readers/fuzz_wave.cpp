// libFuzzer target: WAV files read as the recorder and the prompt sounds read them.
#include "fuzz_folder.h"
#include "recording/wave_errors.h"
#include "recording/wave_file_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzing::folder() + "sound.wav";
    fuzzing::writeFile(path, fuzzing::bytes(data, size));
    try {
        ferlio::TWaveFileStream stream(path, {}, false);
        fuzzing::check(stream.DataLength() >= 0 && stream.DataStart() <= static_cast<std::int64_t>(size),
                       "the data lies inside the file");
        char buffer[4096];
        std::int64_t total = 0;
        for (int n; (n = stream.Read(buffer, sizeof buffer)) > 0;)
            total += n;
        fuzzing::check(total <= static_cast<std::int64_t>(size), "no more data than the file holds");
    } catch (const ferlio::EWaveException &) {
    }
    return 0;
}
