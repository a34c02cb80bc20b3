/*
 * Fetches one FTP file for each call, to disk, to memory or to a string, and drops the connection
 * before and after the transfer. The file downloads first put the local size and write time into a
 * Retrieval. retrieve() compares them with the server's answers, then either skips the transfer or
 * feeds the bytes to the caller's sink, and leaves the time to stamp and the error to log in the
 * same Retrieval. Stop() can cut in from another thread, which is why calls hold busy_ and the
 * destructor waits on it.
 */
#include "update/download/ftp_downloader.h"

#include "foundation/log.h"
#include "foundation/responsive_call.h"
#include "platform/fs/files.h"
#include "platform/net/ftp_listing.h"
#include "update/download/download_files.h"
#include "update/download/ftp_location.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace ferlio {

TFtpDownloader::TFtpDownloader(platform::TransferOptions options) : transfer_(options) {}

TFtpDownloader::~TFtpDownloader()
{
    // Stopping first lets a running transfer end early; the wait then keeps transfer_ alive until
    // that call has let go of it.
    Stop();
    WaitWhileBusy(busy_);
}

void TFtpDownloader::Stop()
{
    BusyScope busy(busy_);
    stopped_ = true;
    transfer_.abort();
}

void TFtpDownloader::ResetIdHttp()
{
    transfer_.disconnect();
}

std::uint8_t TFtpDownloader::retrieve(const std::string &url, const platform::ByteSink &sink,
                                      Retrieval &retrieval)
{
    // A location that does not parse fails here, before any connection is opened.
    const auto location = ParseFtpLocation(url);
    if (!location) {
        retrieval.error = "not an ftp location with a path";
        return 0;
    }
    const platform::FtpLogin login {location->host, location->port, location->user, location->password};
    const std::string path = location->folder + location->name;
    std::uint8_t result = 0;
    ResetIdHttp();
    RunResponsively([&] {
        const std::time_t now = std::time(nullptr);
        // Stands until a listing gives a better time. A forced download leaves localTime at 0, so
        // it skips SIZE and LIST and its file is stamped with this value.
        retrieval.serverTime = now;
        if (retrieval.localTime > 0) {
            const auto size = transfer_.ftpSize(login, path);
            std::string listing;
            // LIST output has no fixed format, so a listing that cannot be read as a time falls
            // back to now, just as a refused LIST does.
            if (transfer_.ftpList(login, location->folder, location->name, listing).ok)
                retrieval.serverTime = platform::ftpListingTime(listing, now).value_or(now);
            // A missing local file or a size the server does not tell is never "unchanged".
            if (retrieval.localSize >= 0 && size.ok && size.contentLength == retrieval.localSize &&
                std::fabs(static_cast<double>(retrieval.serverTime) - retrieval.localTime) <= 60.0) {
                // Returning here skips RETR, so the sink gets no bytes. With 5003 bytes on both
                // sides, times 60 s apart still end here, while 61 s apart leads to a download.
                result = 2;
                return;
            }
        }
        const auto got = transfer_.ftpRetrieve(login, path, sink);
        result = got.ok ? 1 : 0;
        retrieval.error = got.error;
    });
    ResetIdHttp();
    return result;
}

TFtpDownloader::Retrieval TFtpDownloader::localRetrieval(const std::string &fileName, bool force) const
{
    Retrieval retrieval;
    if (!force) {
        const LocalFileState local = GetLocalFileState(fileName);
        retrieval.localSize = local.size;
        // Without a usable write time the current time stands in, because 0 would make retrieve()
        // skip LIST and the new file would lose the server's time.
        retrieval.localTime = local.writeTime > 0 ? local.writeTime : static_cast<double>(std::time(nullptr));
    }
    return retrieval;
}

std::uint8_t TFtpDownloader::DownLoad2(const std::string &url, const std::string &fileName, bool force)
{
    BusyScope busy(busy_);
    const std::string logContext = DownloadContext("TFtpDownloader.DownLoad2(%s), Reset!!!", url);
    Retrieval retrieval = localRetrieval(fileName, force);
    const std::string partName = fileName + ".tmp";
    DownloadFile part;
    std::uint8_t result = 0;
    if (!CreateFileFolder(fileName) || !part.open(partName)) {
        // When the folder cannot be made, open() is never reached and errorText() is still empty,
        // which tells the two failures apart.
        retrieval.error = part.errorText().empty() ? "cannot create the folder" : part.errorText();
    } else {
        result = retrieve(
            url, [&part](const char *data, std::size_t size) { return part.write(data, size); }, retrieval);
        // Closing can still report a write error, so it comes before the rename. The test for 1
        // keeps an earlier transfer error from being overwritten.
        if (!part.close() && result == 1) {
            retrieval.error = part.errorText();
            result = 0;
        }
        if (result == 1 && std::rename(partName.c_str(), fileName.c_str()) != 0) {
            retrieval.error = "cannot replace " + fileName;
            result = 0;
        }
    }
    // Needed for result 2 as well: the part file was opened before the server was asked. After a
    // successful rename there is nothing left under this name.
    std::remove(partName.c_str());
    if (result == 1)
        SetFileTimes(fileName, retrieval.serverTime);
    if (result == 0) {
        std::remove(fileName.c_str());
        LogException(logContext, DownloadErrorClass, retrieval.error);
    }
    return result;
}

std::uint8_t TFtpDownloader::DownLoadM(const std::string &url, const std::string &fileName, bool force)
{
    BusyScope busy(busy_);
    Retrieval retrieval = localRetrieval(fileName, force);
    std::string buffer;
    std::uint8_t result = retrieve(
        url,
        [&buffer](const char *data, std::size_t size) {
            buffer.append(data, size);
            return true;
        },
        retrieval);
    if (result == 1 && (!CreateFileFolder(fileName) || !platform::writeFileAtomically(fileName, buffer))) {
        retrieval.error = "cannot write " + fileName;
        result = 0;
    }
    if (result == 1)
        SetFileTimes(fileName, retrieval.serverTime);
    if (result == 0) {
        std::remove(fileName.c_str());
        LogException(DownloadContext("TFtpDownloader.DownLoad2(%s), Reset!!!", url), DownloadErrorClass,
                     retrieval.error);
    }
    return result;
}

std::uint8_t TFtpDownloader::DownLoadText(const std::string &url, std::string &text)
{
    text.clear();
    if (stopped_.load())
        return 0;
    BusyScope busy(busy_);
    // The default localTime of 0 means that a text download never asks for size or listing.
    Retrieval retrieval;
    std::string buffer;
    const std::uint8_t result = retrieve(
        url,
        [&buffer](const char *data, std::size_t size) {
            buffer.append(data, size);
            return true;
        },
        retrieval);
    if (result == 1) {
        text = std::move(buffer);
        return 1;
    }
    LogException(DownloadContext("TFtpDownloader.DownLoad(%s, TextList), Reset!!!", url), DownloadErrorClass,
                 retrieval.error);
    return 0;
}

} // namespace ferlio
