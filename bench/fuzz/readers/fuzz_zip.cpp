// libFuzzer target: update packages unpacked as the update job does. Nothing is written outside the
// destination folder, and nothing is left beside it.
#include "fuzz_folder.h"
#include "update/unzip_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::application();
    const std::string root = fuzzing::folder();
    std::error_code ignored;
    std::filesystem::remove_all(root + "a", ignored);
    fuzzing::writeFile(root + "package.zip", fuzzing::bytes(data, size));
    std::vector<std::string> names;
    ferlio::UnZipFileToDir(root + "package.zip", root + "a/b/dest", names);
    for (const std::string &name : fuzzing::filesBelow(root))
        fuzzing::check(name == "package.zip" || name.rfind("a/b/dest/", 0) == 0,
                       "files land only inside the destination");
    return 0;
}
