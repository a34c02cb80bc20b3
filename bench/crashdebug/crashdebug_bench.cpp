// Disassembling the whole .text of a large executable (the program itself, else this benchmark) to
// text, against `objdump -d -M intel` on the same file in the same run; one million address look-ups
// in that executable's map file; and naming 1 000 addresses, opening the data included, from the
// compact data the lean program carries against the same from its text map.
// Usage: bench_crashdebug [--benchmark_*] ; CRASHDEBUG_BENCH_EXE=<file> picks another executable
// (with its map beside it).
#include "crashreport/debuginfo/debug_info_jedy.h"
#include "crashreport/debuginfo/debug_info_map.h"
#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/disasm/dis_asm.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string executable()
{
    if (const char *chosen = std::getenv("CRASHDEBUG_BENCH_EXE"))
        return chosen;
    if (access(FERLIO_EXECUTABLE, R_OK) == 0 &&
        (access(FERLIO_EXECUTABLE ".map", R_OK) == 0 || access(FERLIO_DEBUG_FILE, R_OK) == 0))
        return FERLIO_EXECUTABLE;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// The module whose map the map reader opens: the lean program's map lies beside its debug file (whose
// section headers give the same code base) in the build folder; any other executable's beside it.
std::string mapModule()
{
    const std::string exe = executable();
    if (exe == FERLIO_EXECUTABLE && access(FERLIO_EXECUTABLE ".map", R_OK) != 0)
        return FERLIO_DEBUG_FILE;
    return exe;
}

struct Text {
    std::string bytes;
    uint64_t address = 0;
};

const Text &text()
{
    static const Text t = [] {
        Text loaded;
        crashtrap::ElfSectionData(executable(), ".text", loaded.bytes);
        crashtrap::ElfSectionAddress(executable(), ".text", loaded.address);
        return loaded;
    }();
    return t;
}

void BM_DisassembleWholeText(benchmark::State &state)
{
    const Text &t = text();
    crashtrap::TDisAsm disasm(crashtrap::DisAsmMode::Bits64);
    size_t instructions = 0, characters = 0;
    for (auto _ : state) {
        const auto *code = reinterpret_cast<const uint8_t *>(t.bytes.data());
        for (size_t at = 0; at < t.bytes.size();) {
            int length = 0;
            characters += disasm.Disassemble(t.address + at, code + at, t.bytes.size() - at, length).size();
            at += static_cast<size_t>(length);
            ++instructions;
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes.size()));
    state.counters["instructions"] = static_cast<double>(instructions / state.iterations());
    state.SetLabel(executable());
}
BENCHMARK(BM_DisassembleWholeText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjdumpWholeText(benchmark::State &state)
{
    const std::string command = "objdump -d -M intel -j .text '" + executable() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("objdump failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().bytes.size()));
}
BENCHMARK(BM_ObjdumpWholeText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MapLookupMillion(benchmark::State &state)
{
    const Text &t = text();
    auto map = crashtrap::TCTDebugInfoSource::Create<crashtrap::TCTDebugInfoMap>({0, mapModule()});
    if (!map->Valid() || t.bytes.empty()) {
        state.SkipWithError("no map file beside the executable");
        return;
    }
    std::mt19937_64 random(42);
    std::vector<uint64_t> addresses(1000000);
    for (auto &a : addresses)
        a = t.address + random() % t.bytes.size();
    size_t found = 0;
    for (auto _ : state) {
        crashtrap::TCTDebugLookup result;
        for (uint64_t a : addresses)
            found += map->Lookup(a, result) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * addresses.size()));
    state.counters["ns_per_lookup"] = benchmark::Counter(
        static_cast<double>(state.iterations() * addresses.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    state.counters["segments"] = static_cast<double>(map->scanner()->segments().size());
}
BENCHMARK(BM_MapLookupMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class Data { Compact, Map };

// What a crash report costs per module: open its data, then name 1 000 addresses of its code.
void BM_NameThousandAddresses(benchmark::State &state, Data data)
{
    const Text &t = text();
    std::mt19937_64 random(7);
    std::vector<uint64_t> addresses(1000);
    for (auto &a : addresses)
        a = t.address + random() % std::max<size_t>(t.bytes.size(), 1);
    size_t named = 0;
    for (auto _ : state) {
        std::unique_ptr<crashtrap::TCTDebugInfoSource> source;
        if (data == Data::Compact)
            source = crashtrap::TCTDebugInfoSource::Create<crashtrap::TCTDebugInfoJedy>({0, executable()});
        else
            source = crashtrap::TCTDebugInfoSource::Create<crashtrap::TCTDebugInfoMap>({0, mapModule()});
        if (!source->Valid() || t.bytes.empty()) {
            state.SkipWithError("no such debug data for the executable");
            return;
        }
        crashtrap::TCTDebugLookup result;
        for (uint64_t a : addresses)
            named += source->Lookup(a, result) && result.lineNumber > 0 ? 1 : 0;
    }
    state.counters["named_with_line"] = static_cast<double>(named / state.iterations());
    state.SetLabel(data == Data::Compact ? executable() + " (JCLDEBUG)" : mapModule() + " (.map)");
}
BENCHMARK_CAPTURE(BM_NameThousandAddresses, compact, Data::Compact)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_NameThousandAddresses, text_map, Data::Map)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
