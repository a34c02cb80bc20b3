#include "update/zip/unzipper.h"

#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/fs/scoped_fd.h"
#include "platform/text/ascii_text.h"
#include "update/zip/pkware_crypt.h"
#include "update/zip/wildcard.h"
#include "update/zip/zip_decoders.h"
#include "update/zip/zip_errors.h"
#include "update/zip/zip_file.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferlio {

namespace {

void logEntry(const TZipHeaderInfo &entry, const std::string &why)
{
    WriteLog("UnZip: " + entry.fullName() + ": " + why, true);
}

std::timespec modifiedTime(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return st.st_mtim;
}

// Removes a temporary file unless it was handed over. Its descriptor goes first.
struct TempFile {
    std::string path;
    platform::ScopedFd fd;
    ~TempFile()
    {
        fd.reset();
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

std::time_t DosDateTimeToTime(std::uint16_t dosDate, std::uint16_t dosTime)
{
    std::tm parts {};
    parts.tm_year = std::min(1980 + (dosDate >> 9), 2099) - 1900;
    parts.tm_mon = std::clamp((dosDate >> 5) & 15, 1, 12) - 1;
    parts.tm_mday = std::max(dosDate & 31, 1);
    parts.tm_hour = std::min(dosTime >> 11, 23);
    parts.tm_min = std::min((dosTime >> 5) & 63, 59);
    parts.tm_sec = std::min((dosTime & 31) * 2, 58);
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

TUnZipper::TUnZipper() = default;
TUnZipper::~TUnZipper() = default;

void TUnZipper::SetZipName(const std::string &name)
{
    if (strcasecmp(name.c_str(), zipName_.c_str()) == 0)
        return;
    zipName_ = name;
    directory_ = {};
    read_ = false;
}

void TUnZipper::SetDestDir(const std::string &folder)
{
    destDir_ = folder;
    if (destDir_.size() > 1 && (destDir_.back() == '/' || destDir_.back() == '\\'))
        destDir_.pop_back();
}

const TZipHeaderInfo &TUnZipper::Entry(int index) const
{
    if (index < 0 || index >= Count())
        throw EFatalUnzipError("Index " + std::to_string(index) + " is out of range");
    return directory_.entries[static_cast<std::size_t>(index)];
}

void TUnZipper::ReadZip()
{
    const std::timespec time = modifiedTime(zipName_);
    if (read_ && time.tv_sec == readTime_.tv_sec && time.tv_nsec == readTime_.tv_nsec)
        return;
    read_ = false;
    directory_ = {};
    const ZipFile file(zipName_);
    directory_ = ReadZipDirectory(file, zipName_, IncompleteZipMode);
    read_ = true;
    readTime_ = time;
}

void TUnZipper::processMessages() const
{
    // Only the GUI thread may pump its events; the update job unpacks on a worker.
    if (DoProcessMessages && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

bool TUnZipper::selected(const TZipHeaderInfo &entry) const
{
    if (DoAll)
        return !entry.fileName.empty() || RecreateDirs;
    const std::string name = platform::lowerAscii(entry.fullName());
    return std::any_of(FilesList.begin(), FilesList.end(), [&](const std::string &pattern) {
        return WildcardMatch(platform::lowerAscii(pattern), name);
    });
}

bool TUnZipper::targetFor(const TZipHeaderInfo &entry, std::string &target) const
{
    std::string stored = entry.fileName;
    if (RecreateDirs) {
        std::string folder = entry.folder;
        // A drive or a leading separator still lands under DestDir.
        if (folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':')
            folder.erase(0, 2);
        folder.erase(0, folder.find_first_not_of('/'));
        stored = folder + entry.fileName;
    }
    if (stored.empty())
        return false;
    const auto resolved = platform::resolveStoredName(destDir_, stored);
    if (!resolved)
        return false;
    target = *resolved;
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    return true;
}

bool TUnZipper::keepExisting(const TZipHeaderInfo &entry, const std::string &target) const
{
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return false;
    const std::time_t entryTime = DosDateTimeToTime(entry.dosDate, entry.dosTime);
    switch (OverwriteMode) {
    case TOverwriteMode::Always:
        return false;
    case TOverwriteMode::Never:
        return true;
    case TOverwriteMode::ifNewer:
        return entryTime <= st.st_mtime;
    case TOverwriteMode::ifOlder:
        return entryTime >= st.st_mtime;
    case TOverwriteMode::Prompt:
        return !(OnPromptForOverwrite && OnPromptForOverwrite(target));
    }
    return true;
}

bool TUnZipper::extract(const ZipFile &file, const TZipHeaderInfo &entry, const std::string &target)
{
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        logEntry(entry, "the target is not a file");
        return false;
    }
    if (existed && !(old.st_mode & S_IWUSR)) {
        if (!ReplaceReadOnly) {
            logEntry(entry, "the target is read-only");
            return false;
        }
        ::chmod(target.c_str(), old.st_mode | S_IWUSR);
        old.st_mode |= S_IWUSR;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);

    const std::string header = file.readAt(entry.localHeaderOffset, 30);
    if (le32(header, 0) != LocalSignature)
        throw EBadZipFile(ZipText::NotAZip);
    const std::uint64_t dataOffset = entry.localHeaderOffset + 30 + le16(header, 26) + le16(header, 28);
    std::uint64_t dataSize = entry.compressedSize;
    ZipSource source(file, dataOffset, dataSize);
    if (entry.encrypted()) {
        source.setDecryption(std::make_unique<PkwareCrypt>(Password));
        std::uint8_t check[12];
        if (source.read(check, 12) != 12)
            throw EBadZipFile(ZipText::PrematureEnd);
        const std::uint8_t expected =
            entry.hasDataDescriptor() ? static_cast<std::uint8_t>(entry.dosTime >> 8) : entry.crc32 >> 24;
        if (check[11] != expected) {
            logEntry(entry, "wrong password");
            return false;
        }
    }

    TempFile temp;
    temp.path = target + ".XXXXXX";
    temp.fd.reset(::mkstemp(temp.path.data()));
    if (!temp.fd.valid()) {
        temp.path.clear();
        logEntry(entry, std::string(ZipText::CantWrite) + ": " + std::strerror(errno));
        return false;
    }
    ZipOutput output(temp.fd.get(), entry.uncompressedSize);
    switch (entry.method) {
    case 0:
        CopyStored(source, output);
        break;
    case 1:
        Unshrink(source, output);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        Unreduce(source, output, entry.method - 1);
        break;
    case 6:
        Explode(source, output, entry.flags);
        break;
    case 8:
        Inflate(source, output);
        break;
    default:
        logEntry(entry, ZipText::UnknownMethod);
        return false;
    }
    output.flush();
    if (output.crc32() != entry.crc32 || output.written() != entry.uncompressedSize) {
        logEntry(entry, "bad CRC");
        return false;
    }
    // Of the Unix mode bits of an entry made on Unix only the execute bits are taken, so that an
    // unpacked program (the self-upgrade's) can run; nothing else of the archive's modes is applied.
    mode_t mode = existed ? (old.st_mode & 07777) : 0644;
    if ((entry.versionMadeBy >> 8) == 3)
        mode |= (entry.externalAttributes >> 16) & 0111 & (mode >> 2 | 0100);
    ::fchmod(temp.fd.get(), mode);
    // Closing the written file may be what fails to write it.
    if (::close(temp.fd.release()) != 0) {
        logEntry(entry, ZipText::CantWrite);
        return false;
    }
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
        logEntry(entry, std::string(ZipText::CantWrite) + ": " + std::strerror(errno));
        return false;
    }
    temp.path.clear();
    const std::time_t time = DosDateTimeToTime(entry.dosDate, entry.dosTime);
    const timespec times[2] = {{time, 0}, {time, 0}};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    // The DOS read-only bit.
    if (RetainAttributes && (entry.externalAttributes & 1)) {
        struct stat now {};
        if (::stat(target.c_str(), &now) == 0)
            ::chmod(target.c_str(), now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    return true;
}

int TUnZipper::UnZip()
{
    ReadZip();
    failed_ = 0;
    int extracted = 0;
    const ZipFile file(zipName_);
    for (const TZipHeaderInfo &entry : directory_.entries) {
        processMessages();
        if (!selected(entry))
            continue;
        std::string target;
        if (!targetFor(entry, target)) {
            logEntry(entry, "refused: the name is absolute or leaves the destination");
            failed_ += !entry.fileName.empty();
            continue;
        }
        if (entry.fileName.empty()) {
            std::error_code error;
            std::filesystem::create_directories(target, error);
            continue;
        }
        if (keepExisting(entry, target)) {
            ++failed_;
            continue;
        }
        bool ok = false;
        try {
            ok = extract(file, entry, target);
        } catch (const std::exception &e) {
            logEntry(entry, e.what());
        }
        ok ? ++extracted : ++failed_;
    }
    return extracted;
}

} // namespace ferlio
