#pragma once

// The downloader facade: each call goes to the FTP downloader when the lower-cased location holds
// "ftp://" anywhere, else to the HTTP one; each is created on first use. Results and threads as in
// http_downloader.h and ftp_downloader.h; Stop() may come from any thread.

#include "update/download/ftp_downloader.h"
#include "update/download/http_downloader.h"

#include <memory>
#include <mutex>

namespace ferlio {

class TDownloader {
public:
    TDownloader();
    ~TDownloader();

    void Stop();
    // The most bytes each following download takes (over HTTP after decompression); a longer one
    // is cut off and fails. -1: no bound.
    void SetSizeLimit(std::int64_t bytes);
    static bool IsFtpURL(const std::string &url);
    std::uint8_t DownLoad2(const std::string &url, const std::string &fileName, bool force);
    std::uint8_t DownLoadM(const std::string &url, const std::string &fileName, bool force);
    void DownLoad(const std::string &url, std::string &text);
    std::uint8_t DownLoadText(const std::string &url, std::string &text);

private:
    THttpDownloader &http();
    TFtpDownloader &ftp();

    std::mutex mutex_; // creation against Stop() from another thread
    std::unique_ptr<THttpDownloader> http_;
    std::unique_ptr<TFtpDownloader> ftp_;
    std::int64_t sizeLimit_ = -1;
};

// One-shot page fetch (for the stream-location classifier): the body, or "" on failure.
void DownloadURLText(const std::string &url, std::string &text);

} // namespace ferlio
