// libFuzzer target: the crash reporter's options record. A record that is read writes back to bytes
// that read as the same record.
#include "crashreport/core/options_record.h"
#include "crashreport/core/options_stream.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the version that the configuration block would state.
    const int version = 5000 + (data[0] | data[1] << 8) % 1200;
    crashtrap::OptionsReader in(std::string_view(reinterpret_cast<const char *>(data) + 2, size - 2));
    crashtrap::TCrashOptionsRecord record;
    try {
        record = crashtrap::ReadOptionsRecord(in, version);
    } catch (const std::exception &) {
        return 0;
    }
    crashtrap::OptionsWriter out;
    crashtrap::WriteOptionsRecord(out, record);
    crashtrap::OptionsReader back(out.data());
    fuzzing::check(crashtrap::ReadOptionsRecord(back, crashtrap::kOptionsRecordVersion) == record,
                   "a written record reads back");
    return 0;
}
