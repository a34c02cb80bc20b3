#pragma once

// Reading an archive's directory: the end record (searched backwards over the last 65557 bytes),
// the Zip64 locator and end record, and the central directory; a separately stored central
// directory "<name>.zfc" when the end record is missing; and the rebuild from local headers when
// entries cannot be read. Raises the zip exceptions of zip_errors.h. Any thread.

#include "update/zip/zip_entry.h"
#include "update/zip/zip_file.h"

#include <string>
#include <vector>

namespace ferlio {

enum class TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };

struct ZipDirectory {
    TEndCentral end;
    std::vector<TZipHeaderInfo> entries;
};

ZipDirectory ReadZipDirectory(const ZipFile &file, const std::string &zipName, TIncompleteZipMode mode);

// The stored name split at its last separator ('/' or '\'), separators turned into '/'.
void SplitStoredName(const std::string &stored, TZipHeaderInfo &entry);

} // namespace ferlio
