#pragma once

// HTTP downloads for the update job, the location classifier and the picture cache. Results:
// 0 failed (or refused after Stop), 1 downloaded, 2 unchanged (the local file exists and has the
// server's Content-Length, and its write time lies within 1 s of Last-Modified). Nothing throws;
// every failure writes one log line naming the class, the operation and the location, and drops
// the connection. A file is replaced only by a whole download; after a failed file download no
// target file remains.
//
// One thread at a time calls the downloads; Stop() may come from any thread and makes the running
// call and every later one fail. A call from the GUI thread keeps the windows responsive.

#include "platform/net/curl_transfer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ferlio {

class THttpDownloader {
public:
    explicit THttpDownloader(platform::TransferOptions options = platform::httpTransferOptions());
    ~THttpDownloader();
    THttpDownloader(const THttpDownloader &) = delete;
    THttpDownloader &operator=(const THttpDownloader &) = delete;

    // The body into stream. 0 or 1.
    std::uint8_t DownLoad(const std::string &url, const platform::ByteSink &stream);
    std::uint8_t DownLoad2(const std::string &url, const std::string &fileName, bool force);
    std::uint8_t DownLoadM(const std::string &url, const std::string &fileName, bool force);
    // The body as text. 0 or 1.
    std::uint8_t DownLoadText(const std::string &url, std::string &text);
    void DownLoad(const std::string &url, std::string &text) { DownLoadText(url, text); }
    void Stop();
    void ResetIdHttp();
    // The most bytes each following download takes; -1: no bound.
    void SetSizeLimit(std::int64_t bytes) { transfer_.setBodyLimit(bytes); }

private:
    enum class Check { Changed, Unchanged, Failed };
    Check unchangedTest(const std::string &url, const std::string &fileName, const std::string &context);
    std::uint8_t streamDownload(const std::string &url, const platform::ByteSink &stream);

    platform::CurlTransfer transfer_;
    std::int64_t lastModified_ = -1; // of the last GET
    std::atomic<int> busy_ {0};
    std::atomic<bool> stopped_ {false};
};

} // namespace ferlio
