/*
 * Sends each download to an HTTP or an FTP downloader, chosen by the URL, and creates either one
 * when it is first needed. The mutex guards the two pointers and the size limit but is not held
 * during a download, so another thread can call Stop or SetSizeLimit meanwhile.
 */
#include "update/download/downloader.h"

#include "platform/text/ascii_text.h"

namespace ferlio {

TDownloader::TDownloader() = default;
TDownloader::~TDownloader() = default;

void TDownloader::Stop()
{
    // Only downloaders that already exist are told; nothing is remembered for one created later.
    std::lock_guard lock(mutex_);
    if (http_)
        http_->Stop();
    if (ftp_)
        ftp_->Stop();
}

void TDownloader::SetSizeLimit(std::int64_t bytes)
{
    std::lock_guard lock(mutex_);
    // The limit is kept for downloaders that don't exist yet; they receive it on creation.
    sizeLimit_ = bytes;
    if (http_)
        http_->SetSizeLimit(bytes);
    if (ftp_)
        ftp_->SetSizeLimit(bytes);
}

bool TDownloader::IsFtpURL(const std::string &url)
{
    return platform::lowerAscii(url).find("ftp://") != std::string::npos;
}

THttpDownloader &TDownloader::http()
{
    std::lock_guard lock(mutex_);
    if (!http_) {
        http_ = std::make_unique<THttpDownloader>();
        http_->SetSizeLimit(sizeLimit_);
    }
    // The reference is used after the lock is gone, which works because the downloader is not
    // replaced once it is created.
    return *http_;
}

TFtpDownloader &TDownloader::ftp()
{
    std::lock_guard lock(mutex_);
    if (!ftp_) {
        ftp_ = std::make_unique<TFtpDownloader>();
        ftp_->SetSizeLimit(sizeLimit_);
    }
    return *ftp_;
}

std::uint8_t TDownloader::DownLoad2(const std::string &url, const std::string &fileName, bool force)
{
    return IsFtpURL(url) ? ftp().DownLoad2(url, fileName, force) : http().DownLoad2(url, fileName, force);
}

std::uint8_t TDownloader::DownLoadM(const std::string &url, const std::string &fileName, bool force)
{
    return IsFtpURL(url) ? ftp().DownLoadM(url, fileName, force) : http().DownLoadM(url, fileName, force);
}

void TDownloader::DownLoad(const std::string &url, std::string &text)
{
    DownLoadText(url, text);
}

std::uint8_t TDownloader::DownLoadText(const std::string &url, std::string &text)
{
    return IsFtpURL(url) ? ftp().DownLoadText(url, text) : http().DownLoadText(url, text);
}

void DownloadURLText(const std::string &url, std::string &text)
{
    TDownloader downloader;
    downloader.DownLoad(url, text);
}

} // namespace ferlio
