#pragma once

// A web connection to one site for the tracker dialogues: requests with form fields and files, cookies
// kept between them, redirects followed (at most MaxRedirects, then the request fails), and the last
// response kept with its body entity-decoded. Progress goes to ShowStatus (phase, percent): 0 before
// and 1 after Open, 6 while sending (0-50) and receiving (50-100), 7 when a final answer arrived.
// Basic authorisation goes only to the location's own host. Certificates are checked unless
// RelaxCertificateChecks is set (for self-signed trackers).
// Open and Close throw EWebConnectionError; Request returns false on failure, with the error code and
// text in the response. One thread.

#include "crashreport/delivery/web_encoding.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crashtrap {

class CurlSession;

class EWebConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct THTTPResponse {
    int StatusCode = 0;
    std::string StatusText;
    std::string RawHeaders;
    std::string Body;
    std::string PageName; // last path part of the final location
    int ErrorCode = 0;
    std::string ErrorText;

    // Throws EWebConnectionError for a missing source.
    void Assign(const THTTPResponse *source);
};

enum class THTTPMethod { Get, PostUrlEncoded, PostMultipart };

class THTTPConnectionBase {
public:
    // An unusable location leaves Valid() false.
    THTTPConnectionBase(std::string_view location, std::string_view proxyLocation);
    virtual ~THTTPConnectionBase();
    THTTPConnectionBase(const THTTPConnectionBase &) = delete;
    THTTPConnectionBase &operator=(const THTTPConnectionBase &) = delete;

    bool Valid() const { return valid_; }
    virtual void Open();
    virtual void Close();
    virtual void ShowStatus(int phase, int percent) = 0;

    // Sends Fields (and Files for multipart) to `page`, a path below BasePath that may carry a query
    // (or an absolute path). True when a final response arrived.
    bool Request(const std::string &page);
    const THTTPResponse &Response() const { return response_; }

    // The page check on the last response: its page name (case aside; skipped when empty), and its
    // lower-cased body containing `mustContain` and not `mustNotContain` (each skipped when empty).
    bool CheckPage(std::string_view pageName, std::string_view mustContain,
                   std::string_view mustNotContain = {}) const;

    bool UseHTTPS = false;
    std::string Host;
    uint16_t Port = 80;
    std::string User, Password;
    std::string BasePath = "/"; // always ends with "/"
    std::string CurrentPath;
    THTTPMethod Method = THTTPMethod::Get;
    bool UseProxy = false;
    std::string ProxyHost;
    uint16_t ProxyPort = 8080;
    std::string ProxyUser, ProxyPassword;
    TWebFields Fields;
    TWebFields Files; // name, file path
    bool RelaxCertificateChecks = false;
    int MaxRedirects = 10;

private:
    bool valid_ = false;
    std::unique_ptr<CurlSession> session_;
    THTTPResponse response_;
};

} // namespace crashtrap
