#pragma once

// FTP downloads (anonymous unless the location names a user, binary, active mode). Results: 0
// failed, 1 downloaded, 2 unchanged (the local file exists, SIZE gives its size and the listed
// modification time lies within 60 s of its write time). Nothing throws; every failure writes one
// log line naming the class, the operation and the location. The connection is closed after each
// download. A file is replaced only by a whole download; after a failed one no target file remains.
//
// One thread at a time calls the downloads; Stop() may come from any thread and makes the running
// call and every later one fail. A call from the GUI thread keeps the windows responsive.

#include "platform/net/curl_transfer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ferlio {

class TFtpDownloader {
public:
    explicit TFtpDownloader(platform::TransferOptions options = platform::ftpTransferOptions());
    ~TFtpDownloader();
    TFtpDownloader(const TFtpDownloader &) = delete;
    TFtpDownloader &operator=(const TFtpDownloader &) = delete;

    std::uint8_t DownLoad2(const std::string &url, const std::string &fileName, bool force);
    std::uint8_t DownLoadM(const std::string &url, const std::string &fileName, bool force);
    std::uint8_t DownLoadText(const std::string &url, std::string &text);
    void DownLoad(const std::string &url, std::string &text) { DownLoadText(url, text); }
    void Stop();
    void ResetIdHttp();
    // The most bytes each following download takes; -1: no bound.
    void SetSizeLimit(std::int64_t bytes) { transfer_.setBodyLimit(bytes); }

private:
    struct Retrieval {
        double localTime = 0;        // Unix seconds; 0 asks no unchanged test
        std::int64_t localSize = -1; // -1 when the file is missing
        std::int64_t serverTime = 0; // out: the listed time, else now
        std::string error;           // out
    };
    std::uint8_t retrieve(const std::string &url, const platform::ByteSink &sink, Retrieval &retrieval);
    Retrieval localRetrieval(const std::string &fileName, bool force) const;

    platform::CurlTransfer transfer_;
    std::atomic<int> busy_ {0};
    std::atomic<bool> stopped_ {false};
};

} // namespace ferlio
