#include "crashreport/delivery/web_upload.h"

#include "crashreport/codec/base64.h"
#include "crashreport/os/curl_session.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace crashtrap {

namespace {

constexpr std::size_t kUploadPieceBytes = 1024;

bool ReadFile(const std::string &path, std::string &out)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || file.eof();
}

void Report(const TWebUploadProgress &progress, int phase, uint64_t done, uint64_t total)
{
    if (progress)
        progress(phase, done, total);
}

} // namespace

int UploadByHTTP(const THTTPUpload &upload, std::string &errorText)
{
    errorText.clear();
    TWebFields files;
    for (std::size_t i = 0; i < upload.Files.size(); ++i)
        files.emplace_back("el_upload_file_" + std::to_string(i), upload.Files[i]);
    const std::string boundary = NewMultipartBoundary();

    CurlRequest request;
    request.url = std::string(upload.UseHTTPS ? "https://" : "http://") + upload.Host + ":" +
                  std::to_string(upload.Port) + (upload.Path.starts_with('/') ? "" : "/") + upload.Path;
    request.post = true;
    request.body = MultipartBody(boundary, upload.Fields, files, true);
    request.pieceBytes = kUploadPieceBytes;
    request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    if (!upload.User.empty() || !upload.Password.empty())
        request.headers.push_back("Authorization: Basic " +
                                  EncodeBase64(upload.User + ":" + upload.Password));
    request.proxy = {upload.ProxyHost, upload.ProxyPort, upload.ProxyUser, upload.ProxyPassword};
    request.relaxCertificateChecks = upload.RelaxCertificateChecks;
    const uint64_t total = request.body.size();
    bool connected = false;
    request.onSent = [&](uint64_t sent, uint64_t) {
        if (!connected)
            Report(upload.Progress, 1, 0, total);
        connected = true;
        Report(upload.Progress, 2, sent, total);
    };

    Report(upload.Progress, 0, 0, total);
    CurlSession session(false);
    CurlResponse answer = session.perform(request);
    if (!answer.ok || answer.statusCode == 0) {
        errorText = answer.errorText.empty() ? answer.statusText : answer.errorText;
        return kWebResultNoStatus;
    }
    if (answer.statusCode == 200)
        return 0;
    errorText = answer.statusText;
    return answer.statusCode;
}

int UploadByFTP(const TFTPUpload &upload, std::string &errorText)
{
    errorText.clear();
    struct Item {
        std::string name, data;
    };
    std::vector<Item> items;
    uint64_t total = 0;
    for (const std::string &path : upload.Files) {
        Item item {std::filesystem::path(path).filename().string(), {}};
        if (ReadFile(path, item.data)) {
            total += item.data.size();
            items.push_back(std::move(item));
        }
    }
    Report(upload.Progress, 0, 0, total);
    CurlSession session(false);
    uint64_t done = 0;
    bool connected = false;
    for (const Item &item : items) {
        CurlFtpUpload transfer;
        transfer.url = "ftp://" + upload.Host + ":" + std::to_string(upload.Port) + "/" +
                       (upload.Folder.empty() ? "" : upload.Folder + "/") + item.name;
        transfer.user = upload.User.empty() ? "anonymous" : upload.User;
        transfer.password = upload.Password;
        transfer.passive = upload.Passive;
        transfer.data = item.data;
        transfer.pieceBytes = kUploadPieceBytes;
        transfer.onSent = [&](uint64_t sent, uint64_t) {
            if (!connected)
                Report(upload.Progress, 1, done, total);
            connected = true;
            Report(upload.Progress, 2, done + sent, total);
        };
        CurlResponse answer = session.upload(transfer);
        if (!answer.ok) {
            errorText = answer.errorText;
            return answer.statusCode >= 400 ? answer.statusCode : kWebResultNoStatus;
        }
        done += item.data.size();
    }
    return 0;
}

} // namespace crashtrap
