// Adding one report to a report log that holds 100, converting that log to XML, and CRC-16 and MD5
// throughput, with md5sum timed on the same data for comparison.

#include "crashreport/codec/crc16.h"
#include "crashreport/codec/md5.h"
#include "crashreport/report/log_file.h"
#include "crashreport/tests/log_file_fixture.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace crashtrap;

constexpr std::size_t kHashBytes = 64u << 20;

struct Scratch {
    fs::path dir;
    std::string log, data;
    Scratch()
    {
        char pattern[] = "/tmp/crashreport_bench.XXXXXX";
        dir = ::mkdtemp(pattern);
        log = (dir / "Ferlio.elf").string();
        TLogFile file(log, false);
        for (int i = 0; i < 100; ++i)
            file.Add(test::fullReport(std::to_string(1000 + i),
                                      "Access violation: read of address 0.\nline two", "click play"),
                     100);
        file.Save();
        data = (dir / "data.bin").string();
        std::string bytes(kHashBytes, '\0');
        std::uint32_t x = 12345;
        for (char &c : bytes) {
            x = x * 1664525 + 1013904223;
            c = static_cast<char>(x >> 24);
        }
        std::ofstream(data, std::ios::binary) << bytes;
    }
    ~Scratch() { fs::remove_all(dir); }
};

Scratch &scratch()
{
    static Scratch s;
    return s;
}

void BM_LogAddOneReportTo100(benchmark::State &state)
{
    const std::string report = test::fullReport("NEW1", "Another failure.", "steps");
    const std::string log = scratch().log; // the fixture is made before the clock runs
    for (auto _ : state) {
        TLogFile file(log, false);
        file.Add(report, 100);
        file.Save();
    }
}
BENCHMARK(BM_LogAddOneReportTo100)->Unit(benchmark::kMillisecond);

void BM_LogToXml100Reports(benchmark::State &state)
{
    const std::string xml = (scratch().dir / "BugReport.xml").string();
    const std::string log = scratch().log;
    for (auto _ : state) {
        TLogFile file(log, true);
        file.SaveAsXml(xml);
    }
}
BENCHMARK(BM_LogToXml100Reports)->Unit(benchmark::kMillisecond);

std::string hashData()
{
    std::ifstream in(scratch().data, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_CRC16(benchmark::State &state)
{
    const std::string data = hashData();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC16(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_CRC16)->Unit(benchmark::kMillisecond);

void BM_MD5(benchmark::State &state)
{
    const std::string data = hashData();
    for (auto _ : state) {
        Md5Digest digest;
        MD5Buffer(digest, data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond);

// md5sum over the same file (already in the page cache), timed around the whole command.
void BM_Md5sumCommand(benchmark::State &state)
{
    const std::string command = "md5sum " + scratch().data + " >/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("md5sum failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kHashBytes));
}
BENCHMARK(BM_Md5sumCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
