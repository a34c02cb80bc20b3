#pragma once

// TZipWriter packs report files into a zip archive (BugReport.zip): each entry deflated at level 9
// (raw deflate, memory level 8), dated with the source file's local modification time, and enciphered
// with traditional PKWARE encryption when a password is set. Creating a writer deletes any file of
// that name; the destructor writes the central directory (no archive comment).
// One object belongs to one thread. AddFile returns false on failure (the archive could not be
// created, the source could not be read whole, or writing failed), with a line on stderr.

#include <string>
#include <string_view>

namespace crashtrap {

class TZipWriter {
public:
    TZipWriter(const std::string &archiveName, std::string password);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    bool AddFile(const std::string &sourceName, std::string_view nameInArchive);

private:
    void *zip_ = nullptr; // minizip's zipFile
    std::string password_;
};

} // namespace crashtrap
