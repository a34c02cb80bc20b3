/*
 * Fetches a web resource into a sink, a file or a string. An unforced file download first sends a
 * HEAD through unchangedTest() and goes on to the GET only when the local copy differs. The GET
 * runs in streamDownload(), which logs its own failure and leaves the server's time in
 * lastModified_; the file downloads read that member afterwards to stamp the file, so no other GET
 * may come between. Stop() sets a flag that later GETs check and aborts the one in progress.
 */
#include "update/download/http_downloader.h"

#include "foundation/log.h"
#include "foundation/responsive_call.h"
#include "platform/fs/files.h"
#include "update/download/download_files.h"

#include <cmath>
#include <cstdio>

namespace ferlio {

THttpDownloader::THttpDownloader(platform::TransferOptions options) : transfer_(options) {}

THttpDownloader::~THttpDownloader()
{
    // The abort keeps the following wait short, and the wait keeps the members alive for a call
    // still running on another thread.
    Stop();
    WaitWhileBusy(busy_);
}

void THttpDownloader::Stop()
{
    BusyScope busy(busy_);
    stopped_ = true;
    transfer_.abort();
}

void THttpDownloader::ResetIdHttp()
{
    transfer_.disconnect();
}

std::uint8_t THttpDownloader::streamDownload(const std::string &url, const platform::ByteSink &stream)
{
    // A refused call returns without a log line and without touching the connection.
    if (stopped_.load() || url.empty())
        return 0;
    BusyScope busy(busy_);
    platform::TransferResult result;
    RunResponsively([&] { result = transfer_.httpGet(url, stream); });
    // Taken over before the result is tested, so a failed GET also replaces the value and no file
    // can get the time of an earlier download.
    lastModified_ = result.lastModified;
    if (result.ok)
        return 1;
    LogException(DownloadContext("THttpDownloader.DownLoad(%s), Reset!!!", url), DownloadErrorClass,
                 result.error);
    ResetIdHttp();
    return 0;
}

std::uint8_t THttpDownloader::DownLoad(const std::string &url, const platform::ByteSink &stream)
{
    return streamDownload(url, stream);
}

THttpDownloader::Check THttpDownloader::unchangedTest(const std::string &url, const std::string &fileName,
                                                      const std::string &logContext)
{
    const LocalFileState local = GetLocalFileState(fileName);
    platform::TransferResult head;
    RunResponsively([&] { head = transfer_.httpHead(url); });
    // Both callers turn Failed into result 0 and send no GET.
    if (!head.ok) {
        LogException(logContext, DownloadErrorClass, head.error);
        ResetIdHttp();
        return Check::Failed;
    }
    // A missing file, or a size or time the server does not tell, is never "unchanged".
    if (local.exists && head.contentLength >= 0 && head.contentLength == local.size &&
        head.lastModified >= 0 && std::fabs(static_cast<double>(head.lastModified) - local.writeTime) <= 1.0)
        return Check::Unchanged;
    // For 3003 bytes on both sides and a Last-Modified of 1700000000, a local time of 1700000001.0
    // is unchanged, while 1700000001.1 ends here.
    return Check::Changed;
}

std::uint8_t THttpDownloader::DownLoad2(const std::string &url, const std::string &fileName, bool force)
{
    const std::string logContext = DownloadContext("THttpDownloader.DownLoad2(%s), Reset!!!", url);
    if (!force) {
        const Check check = unchangedTest(url, fileName, logContext);
        if (check != Check::Changed)
            return check == Check::Unchanged ? 2 : 0;
    }
    // The body goes to a file beside the target that replaces it only when whole.
    const std::string partName = fileName + ".tmp";
    DownloadFile part;
    std::uint8_t result = 0;
    if (!CreateFileFolder(fileName) || !part.open(partName)) {
        // An empty errorText() means that open() was never tried because the folder could not be
        // made.
        LogException(logContext, DownloadErrorClass,
                     part.errorText().empty() ? "cannot create the folder" : part.errorText());
        ResetIdHttp();
    } else {
        result = streamDownload(
            url, [&part](const char *data, std::size_t size) { return part.write(data, size); });
        // The file is closed before the rename, as closing can still bring up a write error.
        // Testing for 1 avoids a second log line after a transfer that streamDownload() has
        // already logged.
        if (!part.close() && result == 1) {
            LogException(logContext, DownloadErrorClass, part.errorText());
            result = 0;
        }
        // The part file lies in the target's folder, so the rename stays on one file system and
        // replaces an old target in one step.
        if (result == 1 && std::rename(partName.c_str(), fileName.c_str()) != 0) {
            LogException(logContext, DownloadErrorClass, "cannot replace " + fileName);
            result = 0;
        }
    }
    // Without a Last-Modified the value is negative and the file keeps the time at which it was
    // written. The next unforced call then downloads again, since an unknown time never counts as
    // unchanged.
    if (result == 1 && lastModified_ >= 0)
        SetFileTimes(fileName, lastModified_);
    // Result 2 cannot get this far, so an unchanged target is not at risk from this removal.
    if (result == 0) {
        std::remove(partName.c_str());
        std::remove(fileName.c_str());
    }
    return result;
}

std::uint8_t THttpDownloader::DownLoadM(const std::string &url, const std::string &fileName, bool force)
{
    const std::string logContext = DownloadContext("THttpDownloader.DownLoadM(%s), Reset!!!", url);
    if (!force) {
        const Check check = unchangedTest(url, fileName, logContext);
        if (check != Check::Changed)
            return check == Check::Unchanged ? 2 : 0;
    }
    // The whole body is held in memory, and the target is not touched before the transfer has
    // succeeded.
    std::string buffer;
    std::uint8_t result = streamDownload(url, [&buffer](const char *data, std::size_t size) {
        buffer.append(data, size);
        return true;
    });
    // Only a whole body replaces the file; a failure removes it, as a failed file download does.
    if (result == 1 && (!CreateFileFolder(fileName) || !platform::writeFileAtomically(fileName, buffer))) {
        LogException(logContext, DownloadErrorClass, "cannot write " + fileName);
        result = 0;
    }
    if (result == 1 && lastModified_ >= 0)
        SetFileTimes(fileName, lastModified_);
    if (result == 0)
        std::remove(fileName.c_str());
    return result;
}

std::uint8_t THttpDownloader::DownLoadText(const std::string &url, std::string &text)
{
    text.clear();
    if (stopped_.load())
        return 0;
    BusyScope busy(busy_);
    platform::TransferResult result;
    RunResponsively([&] {
        result = transfer_.httpGet(url, [&text](const char *data, std::size_t size) {
            text.append(data, size);
            return true;
        });
    });
    if (result.ok)
        return 1;
    // The sink appends straight to the caller's string, so a broken transfer has to be wiped here
    // or half a page would be handed back.
    text.clear();
    LogException(DownloadContext("THttpDownloader.DownLoad(%s, TextList), Reset!!!", url), DownloadErrorClass,
                 result.error);
    ResetIdHttp();
    return 0;
}

} // namespace ferlio
