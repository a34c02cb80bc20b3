#pragma once

// The zip reader: reads an archive's directory and extracts the selected entries under DestDir.
// Reading a damaged or unreadable archive raises the exceptions of zip_errors.h. Per-entry problems
// (a name that is absolute or climbs out with "..", an existing file kept by the overwrite mode,
// a read-only target, a wrong password, a bad CRC, an unknown method, output beyond the stated
// size) do not raise: the entry is logged and not counted, and any file it would have replaced
// stays as it was (entries are decoded into a temporary file that replaces the target only when
// whole and checked). The reader never shows a dialog; it processes pending events between entries
// only on the GUI thread. One thread at a time.

#include "update/zip/zip_directory.h"
#include "update/zip/zip_entry.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ferlio {

enum class TOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };

class TUnZipper {
public:
    static constexpr int Version = 306;

    TUnZipper();
    ~TUnZipper();

    const std::string &ZipName() const { return zipName_; }
    // A new name (compared without regard to case) drops the entries read so far.
    void SetZipName(const std::string &name);
    const std::string &DestDir() const { return destDir_; }
    void SetDestDir(const std::string &folder); // a trailing separator is removed

    bool RecreateDirs = false;
    TOverwriteMode OverwriteMode = TOverwriteMode::Prompt;
    std::vector<std::string> FilesList; // patterns of wildcard.h, matched without regard to case
    bool DoAll = false;
    TIncompleteZipMode IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
    bool DoProcessMessages = true;
    bool RetainAttributes = true;
    bool ReplaceReadOnly = false;
    std::string Password;
    // Asked for an existing target in Prompt mode; without it the file is kept.
    std::function<bool(const std::string &target)> OnPromptForOverwrite;

    // Reads the directory when not read yet or when the archive changed since. Raises on failure.
    void ReadZip();
    // Extracts the selection; the number of files extracted. Raises only while reading the directory.
    int UnZip();
    // Selected file entries of the last UnZip that were not extracted.
    int FailedCount() const { return failed_; }

    int Count() const { return static_cast<int>(directory_.entries.size()); }
    const TZipHeaderInfo &Entry(int index) const; // raises EFatalUnzipError "Index %d is out of range"
    std::string FullName(int index) const { return Entry(index).fullName(); }
    const TEndCentral &EndCentral() const { return directory_.end; }

private:
    bool selected(const TZipHeaderInfo &entry) const;
    bool targetFor(const TZipHeaderInfo &entry, std::string &target) const;
    bool keepExisting(const TZipHeaderInfo &entry, const std::string &target) const;
    bool extract(const class ZipFile &file, const TZipHeaderInfo &entry, const std::string &target);
    void processMessages() const;

    std::string zipName_;
    std::string destDir_;
    ZipDirectory directory_;
    bool read_ = false;
    std::timespec readTime_ {};
    int failed_ = 0;
};

// DOS date and time as a time_t in local time, repaired first (hour 23, minute 59, second 58 at
// most; day and month at least 1; month 12 and year 2099 at most).
std::time_t DosDateTimeToTime(std::uint16_t dosDate, std::uint16_t dosTime);

} // namespace ferlio
