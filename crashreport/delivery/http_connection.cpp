/*
 * Runs the HTTP requests of the web delivery over a curl session. The constructor splits the site
 * and proxy locations into members, Open creates the session, and Request sends the page with the
 * current Method, Fields and Files. Request follows redirects itself and leaves the final answer
 * in response_, which CheckPage then examines. Open must come before Request, and Close drops the
 * session again. Progress is passed on through ShowStatus all along.
 */
#include "crashreport/delivery/http_connection.h"

#include "crashreport/codec/base64.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/delivery/web_location.h"
#include "crashreport/os/curl_session.h"

#include <algorithm>

namespace crashtrap {

namespace {

struct Target {
    bool https = false;
    std::string host;
    uint16_t port = 80;
    std::string path; // with query
};

std::string UrlOf(const Target &target)
{
    return std::string(target.https ? "https://" : "http://") + target.host + ":" +
           std::to_string(target.port) + target.path;
}

// An absolute address replaces scheme, host, port and path, while other forms stay on the current
// host. From /bugs/enter.cgi?x=1 the location show.cgi?id=5 leads to /bugs/show.cgi?id=5.
Target Resolve(const Target &current, std::string location)
{
    Target next = current;
    location = std::string(TrimBlanks(location));
    const std::string lower = LowerCase(location);
    if (lower.starts_with("http://") || lower.starts_with("https://")) {
        TWebLocation parts;
        auto schemeEnd = location.find("://");
        auto pathStart = location.find('/', schemeEnd + 3);
        std::string origin = location.substr(0, pathStart);
        if (SplitWebLocation(origin, parts)) {
            next.https = IsHttpsScheme(parts.Scheme);
            next.host = parts.Host;
            next.port = DefaultWebPort(parts);
        }
        next.path = pathStart == std::string::npos ? "/" : location.substr(pathStart);
    } else if (location.starts_with("/")) {
        next.path = location;
    } else {
        // The query is cut off first because it may hold a slash, which would be mistaken for the
        // end of the directory.
        std::string directory = current.path.substr(0, current.path.find('?'));
        directory.erase(directory.rfind('/') + 1);
        next.path = directory + location;
    }
    return next;
}

// The new location a response sends us to; empty for a final response.
std::string RedirectOf(const CurlResponse &answer)
{
    // A page can also redirect with status 200 and a Refresh header: "0; url=/next" gives /next.
    // Without "url=" the response is final.
    if (answer.statusCode == 200) {
        std::string refresh = HeaderValue(answer.rawHeaders, "Refresh");
        auto url = LowerCase(refresh).find("url=");
        return url == std::string::npos ? std::string() : std::string(TrimBlanks(refresh.substr(url + 4)));
    }
    // Other 3xx codes are treated as final, as is one of these without a Location header.
    if (answer.statusCode >= 301 && answer.statusCode <= 303)
        return HeaderValue(answer.rawHeaders, "Location");
    return {};
}

// A name without a dot counts as local; Request contacts such hosts without the proxy.
bool IsLocalHost(const std::string &host)
{
    return host.find('.') == std::string::npos || host == "127.0.0.1";
}

} // namespace

void THTTPResponse::Assign(const THTTPResponse *source)
{
    if (!source)
        throw EWebConnectionError("Cannot assign a THTTPResponse class to a NIL value.");
    *this = *source;
}

THTTPConnectionBase::THTTPConnectionBase(std::string_view location, std::string_view proxyLocation)
{
    TWebLocation parts;
    // A location that cannot be split does not throw here; Open reports it.
    valid_ = SplitWebLocation(location, parts);
    if (valid_) {
        UseHTTPS = IsHttpsScheme(parts.Scheme);
        Host = parts.Host;
        Port = DefaultWebPort(parts);
        User = parts.User;
        Password = parts.Password;
        // The closing slash lets Request append a page name directly: /bugs becomes /bugs/.
        BasePath = parts.Path.ends_with('/') ? parts.Path : parts.Path + "/";
    }
    TWebLocation proxy;
    // A proxy text that starts with a colon has no host and is ignored, as is one that cannot be
    // split.
    if (!proxyLocation.empty() && !proxyLocation.starts_with(':') && SplitWebLocation(proxyLocation, proxy)) {
        UseProxy = true;
        ProxyHost = proxy.Host;
        ProxyPort = proxy.Port ? proxy.Port : 8080;
        ProxyUser = proxy.User;
        ProxyPassword = proxy.Password;
    }
}

THTTPConnectionBase::~THTTPConnectionBase() = default;

void THTTPConnectionBase::Open()
{
    ShowStatus(0, 0);
    auto session = std::make_unique<CurlSession>(true);
    // Checked before session_ is replaced, so a failed Open leaves the member as it was.
    if (!valid_ || !session->valid())
        throw EWebConnectionError("Cannot create an HTTP connection with the host: " + Host);
    session_ = std::move(session);
    ShowStatus(1, 0);
}

void THTTPConnectionBase::Close()
{
    ShowStatus(8, 100);
    session_.reset();
    ShowStatus(9, 100);
}

bool THTTPConnectionBase::Request(const std::string &page)
{
    // Cleared first so that no result of an earlier request survives a failure.
    response_ = THTTPResponse {};
    if (!session_) {
        response_.ErrorText = "Cannot create an HTTP connection with the host: " + Host;
        return false;
    }
    // A page with a leading slash is taken from the site's root, any other from BasePath.
    Target target {UseHTTPS, Host, Port, page.starts_with('/') ? page : BasePath + page};
    for (int redirects = 0;; ++redirects) {
        CurlRequest request;
        request.url = UrlOf(target);
        request.relaxCertificateChecks = RelaxCertificateChecks;
        if (UseProxy && !IsLocalHost(target.host))
            request.proxy = {ProxyHost, ProxyPort, ProxyUser, ProxyPassword};
        if (Method == THTTPMethod::Get) {
            if (!Fields.empty())
                request.url +=
                    (target.path.find('?') == std::string::npos ? "?" : "&") + EncodeFormFields(Fields);
        } else if (Method == THTTPMethod::PostUrlEncoded) {
            request.post = true;
            request.body = EncodeFormFields(Fields);
            request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
        } else {
            // The header and the body must name the same boundary, so it is made once for each
            // request.
            const std::string boundary = NewMultipartBoundary();
            request.post = true;
            request.body = MultipartBody(boundary, Fields, Files);
            request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
        }
        // The credentials belong to our own site, not to wherever a redirect points.
        if ((!User.empty() || !Password.empty()) && target.host == Host && target.port == Port)
            request.headers.push_back("Authorization: Basic " + EncodeBase64(User + ":" + Password));
        request.onSent = [this](uint64_t sent, uint64_t total) {
            // Sending fills the first half of the scale: 200 of 400 bytes show 25. An empty body
            // counts as sent.
            ShowStatus(6, total ? static_cast<int>(sent * 50 / total) : 50);
        };
        request.onReceived = [this](uint64_t received, uint64_t length) {
            // Receiving fills the second half: 300 of 600 bytes show 75. With an unknown length of
            // 0 the divisor becomes 1 and the result is capped at 100.
            ShowStatus(6, static_cast<int>(
                              std::min<uint64_t>(100, 50 + 50 * received / std::max<uint64_t>(length, 1))));
        };

        CurlResponse answer = session_->perform(request);
        response_.StatusCode = answer.statusCode;
        response_.StatusText = answer.statusText;
        response_.RawHeaders = answer.rawHeaders;
        if (!answer.ok) {
            response_.ErrorCode = answer.errorCode;
            response_.ErrorText = answer.errorText;
            return false;
        }
        const std::string next = RedirectOf(answer);
        if (next.empty()) {
            ShowStatus(7, 100);
            // Entities are decoded once here, so later searches in the body must look for "&" and
            // not "&amp;". The status code itself is not judged.
            response_.Body = DecodeEntities(answer.body);
            response_.PageName = PageNameOf(target.path);
            CurrentPath = target.path;
            return true;
        }
        // With a limit of 3, three redirects are followed and a fourth fails.
        if (redirects >= MaxRedirects) {
            response_.ErrorText = "Too many redirects.";
            return false;
        }
        target = Resolve(target, next);
        // The redirected request is a plain GET, so form data is not sent a second time. This
        // changes the public members, so a caller has to set them again for its next request.
        Method = THTTPMethod::Get;
        Fields.clear();
        Files.clear();
    }
}

bool THTTPConnectionBase::CheckPage(std::string_view pageName, std::string_view mustContain,
                                    std::string_view mustNotContain) const
{
    // An empty argument switches off its test; the others ignore case.
    if (!pageName.empty() && !CompareTextNoCase(response_.PageName, pageName))
        return false;
    const std::string body = LowerCase(response_.Body);
    if (!mustContain.empty() && body.find(LowerCase(mustContain)) == std::string::npos)
        return false;
    return mustNotContain.empty() || body.find(LowerCase(mustNotContain)) == std::string::npos;
}

} // namespace crashtrap
