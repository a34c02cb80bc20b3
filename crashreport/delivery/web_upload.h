#pragma once

// Uploads the report files over HTTP(S) as a multipart form, or over FTP. Results: 0 when the server
// took everything (HTTP status 200, FTP transfer complete), else the server's status code, or
// 0x7FFFFFFF when there was no numeric status (the connection failed); the error text then holds the
// status text or the server's last reply or the transfer error. Progress: phase 0 with the total
// before connecting, 1 once connected, 2 with the bytes sent so far. Certificates are checked unless
// relaxed. Blocks; any thread.

#include "crashreport/delivery/web_encoding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

constexpr int kWebResultNoStatus = 0x7FFFFFFF;

using TWebUploadProgress = std::function<void(int phase, uint64_t done, uint64_t total)>;

struct THTTPUpload {
    std::string Host;
    uint16_t Port = 80;
    std::string Path = "/";
    bool UseHTTPS = false;
    std::string User, Password;
    std::string ProxyHost; // empty: the environment's settings
    uint16_t ProxyPort = 8080;
    std::string ProxyUser, ProxyPassword;
    bool RelaxCertificateChecks = false;
    TWebFields Fields;
    std::vector<std::string> Files; // parts "el_upload_file_<index>"; missing files left out
    TWebUploadProgress Progress;
};

struct TFTPUpload {
    std::string Host;
    uint16_t Port = 21;
    std::string User, Password;
    std::string Folder; // files go to Folder + "/" + base name
    bool Passive = true;
    std::vector<std::string> Files; // missing files are skipped
    TWebUploadProgress Progress;
};

int UploadByHTTP(const THTTPUpload &upload, std::string &errorText);
int UploadByFTP(const TFTPUpload &upload, std::string &errorText);

} // namespace crashtrap
