/*
 * Builds each zip entry in memory and hands the finished bytes to minizip. AddFile reads the
 * source, takes the CRC of the plain data, deflates, enciphers if there is a password, and then
 * writes the entry. If the archive cannot be created, zip_ stays null and AddFile returns false
 * from then on. The archive is complete only once the writer has been destroyed.
 */
#include "crashreport/codec/zip_writer.h"

#include "crashreport/codec/pkware_cipher.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

namespace crashtrap {

namespace {

constexpr int kLevel = 9;
constexpr int kMemLevel = 8;
constexpr unsigned kFlagEncrypted = 0x0001;
constexpr unsigned kFlagUtf8Name = 0x0800;

bool readWhole(const std::string &name, std::string &data, std::time_t &mtime)
{
    struct stat st;
    // Folders and devices are refused here; an empty regular file passes and gives empty data.
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    mtime = st.st_mtime;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    data.resize(static_cast<std::size_t>(st.st_size));
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file that shrank after stat gives too few bytes and fails; one that grew is cut at the
    // size stat saw.
    return in.gcount() == static_cast<std::streamsize>(data.size());
}

bool deflateRaw(const std::string &data, std::string &out)
{
    z_stream z {};
    // Negative window bits leave out the zlib header and trailer, which a zip entry must not
    // contain.
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound needs the initialised stream and gives its worst case, so one deflate call with
    // Z_FINISH can complete the data; the string is cut to the real length afterwards.
    out.resize(deflateBound(&z, data.size()));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool isAscii(std::string_view text)
{
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

zip_fileinfo entryInfo(std::time_t mtime)
{
    zip_fileinfo info {};
    std::tm local {};
    localtime_r(&mtime, &local);
    info.tmz_date.tm_sec = local.tm_sec;
    info.tmz_date.tm_min = local.tm_min;
    info.tmz_date.tm_hour = local.tm_hour;
    info.tmz_date.tm_mday = local.tm_mday;
    info.tmz_date.tm_mon = local.tm_mon;
    // minizip takes the full year, so 124 becomes 2024; its months count from 0 just as in tm.
    info.tmz_date.tm_year = local.tm_year + 1900;
    return info;
}

bool fail(const std::string &what, const std::string &name)
{
    std::fprintf(stderr, "TZipWriter: %s: %s\n", what.c_str(), name.c_str());
    return false;
}

} // namespace

TZipWriter::TZipWriter(const std::string &archiveName, std::string password) : password_(std::move(password))
{
    std::remove(archiveName.c_str());
    zip_ = zipOpen64(archiveName.c_str(), APPEND_STATUS_CREATE);
    if (!zip_)
        fail("cannot create archive", archiveName);
}

TZipWriter::~TZipWriter()
{
    if (zip_)
        zipClose(static_cast<zipFile>(zip_), nullptr);
}

bool TZipWriter::AddFile(const std::string &sourceName, std::string_view nameInArchive)
{
    if (!zip_)
        return false;
    std::string data;
    std::time_t mtime = 0;
    if (!readWhole(sourceName, data, mtime))
        return fail("cannot read", sourceName);
    // zlib takes lengths as uInt, so the casts below would cut a larger size.
    if (data.size() > UINT32_MAX)
        return fail("file too large", sourceName);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size()));
    std::string packed;
    if (!deflateRaw(data, packed))
        return fail("cannot deflate", sourceName);

    unsigned flags = isAscii(nameInArchive) ? 0 : kFlagUtf8Name;
    if (!password_.empty()) {
        flags |= kFlagEncrypted;
        PkwareCipher cipher(password_);
        // The cipher's keys change with each byte, so the header has to be enciphered before the
        // data, in the order in which a reader will meet them.
        std::string head = cipher.header(static_cast<std::uint32_t>(crc));
        cipher.encrypt(reinterpret_cast<std::uint8_t *>(packed.data()), packed.size());
        packed.insert(0, head);
    }

    // Raw mode: minizip only frames the bytes prepared above.
    auto zip = static_cast<zipFile>(zip_);
    const zip_fileinfo info = entryInfo(mtime);
    const std::string name(nameInArchive);
    // minizip gets no password because the bytes are already enciphered, so the encryption bit has
    // to reach the entry through flags.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel,
                                1, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags,
                                0) != ZIP_OK)
        return fail("cannot open entry", name);
    const bool written =
        zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size())) == ZIP_OK;
    // The entry is closed even after a failed write, so it is not left open. In raw mode minizip
    // sees only packed bytes, so the plain size and CRC are supplied here.
    const bool closed = zipCloseFileInZipRaw64(zip, data.size(), crc) == ZIP_OK;
    if (!written || !closed)
        return fail("cannot write entry", name);
    return true;
}

} // namespace crashtrap
