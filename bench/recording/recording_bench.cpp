// Times our encoder binding against the `lame` command on the same 60 s of stereo 44.1 kHz sound at
// 128 kbit/s, and our tag reading of 1,000 files against mutagen, in one run. Prints each time and
// the speed ratio (ours against theirs; above 1 means faster).

#include "foundation/app_paths.h"
#include "recording/id3_tag.h"
#include "recording/lame_coder.h"
#include "recording/wave_file_stream.h"

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

template <typename Work> double bestSeconds(Work work)
{
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void writeSine(const std::string &path)
{
    ferlio::TWaveFileStream wav(
        path, ferlio::MakeWaveFormat(ferlio::ctStereo, ferlio::sp44k, ferlio::bs16Bit), true);
    std::vector<std::int16_t> second(44100 * 2);
    for (int s = 0; s < 60; ++s) {
        for (int i = 0; i < 44100; ++i) {
            const double t = (s * 44100 + i) / 44100.0;
            second[2 * i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * t) +
                                                      3000 * std::sin(2 * M_PI * 3100 * t));
            second[2 * i + 1] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 660 * t));
        }
        wav.Write(second.data(), static_cast<int>(second.size() * 2));
    }
}

void report(const char *what, double ours, double theirs, const char *other)
{
    std::printf("%-40s ours %8.3f s   %-8s %8.3f s   speed ratio %.2f\n", what, ours, other, theirs,
                theirs / ours);
}

double runTimed(const std::string &command)
{
    return bestSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::filesystem::copy_file(std::string(FERLIO_APP_DIR) + "liblame_enc.so", folder + "liblame_enc.so");
    ferlio::SetAppPathForTesting(folder);

    // Encoding: CBR 128 kbit/s, plain stereo, CRCs, no VBR header, no ReplayGain analysis, as our encoder.
    const std::string wav = folder + "sine.wav";
    writeSine(wav);
    ferlio::TLameCoder coder;
    coder.InputFiles = {wav};
    coder.OutputFiles = {folder + "ours.mp3"};
    const double ours = bestSeconds([&] { coder.EncodeFiles(); });
    const double lame =
        runTimed("lame --quiet -b 128 -m s -p -t --noreplaygain '" + wav + "' '" + folder + "lame.mp3'");
    report("encode 60 s stereo 44.1 kHz, 128 kbit/s", ours, lame, "lame");
    std::printf("%-40s ours %lld bytes, lame %lld bytes\n", "output sizes",
                static_cast<long long>(std::filesystem::file_size(folder + "ours.mp3")),
                static_cast<long long>(std::filesystem::file_size(folder + "lame.mp3")));

    // Tags: 1,000 files with both tags (the audio is a copy of the encoded minute's first 64 KB).
    std::filesystem::create_directory(folder + "tags");
    std::ifstream source(folder + "ours.mp3", std::ios::binary);
    std::string audio(65536, '\0');
    source.read(audio.data(), static_cast<std::streamsize>(audio.size()));
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        files.push_back(folder + "tags/" + std::to_string(i) + ".mp3");
        std::ofstream(files.back(), std::ios::binary) << audio;
        ferlio::TID3Tag tag;
        tag.FileName = files.back();
        tag.V1Title = tag.V2Title = "Title " + std::to_string(i);
        tag.V1Artist = tag.V2Artist = "Artist";
        tag.V2Album = "Album";
        tag.V2Comment = "A comment";
        tag.WriteID3v2();
        tag.WriteID3v1();
    }
    std::size_t found = 0;
    const double oursTags = bestSeconds([&] {
        found = 0;
        for (const std::string &file : files) {
            ferlio::TID3Tag tag;
            tag.FileName = file;
            found += tag.ReadID3v1() + tag.ReadID3v2();
        }
    });
    // Mutagen's own loop time, without the interpreter's start-up.
    const std::string script = folder + "tags.py";
    std::ofstream(script) << "import glob, sys, time\nfrom mutagen.id3 import ID3\n"
                             "files = sorted(glob.glob(sys.argv[1] + '/*.mp3'))\nbest = 1e9\n"
                             "for r in range("
                          << kRounds
                          << "):\n"
                             "    t = time.perf_counter()\n"
                             "    for f in files: ID3(f)\n"
                             "    best = min(best, time.perf_counter() - t)\n"
                             "print(best)\n";
    FILE *pipe = ::popen(("/usr/bin/python3 '" + script + "' '" + folder + "tags'").c_str(), "r");
    double mutagen = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lf", &mutagen) != 1)
        std::fprintf(stderr, "mutagen failed\n");
    if (pipe != nullptr)
        ::pclose(pipe);
    report("read both tags of 1,000 files", oursTags, mutagen, "mutagen");
    std::printf("%-40s %zu of 2000\n", "tags found", found);
    return 0;
}
