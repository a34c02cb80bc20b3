#pragma once

// A scripted web site on 127.0.0.1 for the web delivery tests. Unlike the shared HTTP test server it
// reads request bodies, so tests can look at posted forms and multipart parts. One connection at a
// time, closed after each answer. Paths without a handler answer 404.

#include "crashreport/tests/loopback_servers.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace crashtrap::test {

struct WebPart {
    std::string name, fileName, content;
    bool hasFileName = false;
};

struct WebRequest {
    std::string method, path, query, body;
    std::map<std::string, std::string> headers; // names lower case

    static std::string UrlDecode(const std::string &text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i] == '+' ? ' ' : text[i];
            }
        }
        return out;
    }
    // name=value pairs of the query (GET) or the url-encoded body (POST).
    std::vector<std::pair<std::string, std::string>> form() const
    {
        std::vector<std::pair<std::string, std::string>> fields;
        const std::string &text = method == "GET" ? query : body;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('&', start);
            if (end == std::string::npos)
                end = text.size();
            std::string pair = text.substr(start, end - start);
            auto equals = pair.find('=');
            fields.emplace_back(UrlDecode(pair.substr(0, equals)),
                                equals == std::string::npos ? "" : UrlDecode(pair.substr(equals + 1)));
            start = end + 1;
        }
        return fields;
    }
    std::vector<WebPart> parts() const
    {
        std::vector<WebPart> result;
        const std::string type = headers.count("content-type") ? headers.at("content-type") : "";
        auto at = type.find("boundary=");
        if (at == std::string::npos)
            return result;
        const std::string delimiter = "--" + type.substr(at + 9);
        std::size_t pos = body.find(delimiter);
        while (pos != std::string::npos) {
            pos += delimiter.size();
            if (body.compare(pos, 2, "--") == 0)
                break;
            auto headEnd = body.find("\r\n\r\n", pos);
            auto next = body.find("\r\n" + delimiter, headEnd);
            if (headEnd == std::string::npos || next == std::string::npos)
                break;
            std::string head = body.substr(pos, headEnd - pos);
            WebPart part;
            auto name = head.find("name=\"");
            part.name = head.substr(name + 6, head.find('"', name + 6) - name - 6);
            auto file = head.find("filename=\"");
            if (file != std::string::npos) {
                part.hasFileName = true;
                part.fileName = head.substr(file + 10, head.find('"', file + 10) - file - 10);
            }
            part.content = body.substr(headEnd + 4, next - headEnd - 4);
            result.push_back(part);
            pos = next + 2;
        }
        return result;
    }
    bool multipart() const
    {
        return headers.count("content-type") && headers.at("content-type").starts_with("multipart/form-data");
    }
    // A field of the form or of the multipart parts; "(none)" when absent.
    std::string field(const std::string &name) const
    {
        if (multipart()) {
            for (const WebPart &part : parts())
                if (part.name == name)
                    return part.content;
        } else {
            for (const auto &[key, value] : form())
                if (key == name)
                    return value;
        }
        return "(none)";
    }
};

struct WebReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static WebReply Page(std::string body, std::vector<std::pair<std::string, std::string>> headers = {})
    {
        return {200, "OK", std::move(headers), std::move(body)};
    }
    static WebReply Redirect(std::string location, int status = 302)
    {
        return {status, "Found", {{"Location", std::move(location)}}, ""};
    }
};

class FakeWebSite {
public:
    using Handler = std::function<WebReply(const WebRequest &)>;

    FakeWebSite() : server_([this](int fd) { serve(fd); }) {}

    void on(const std::string &path, Handler handler)
    {
        std::lock_guard lock(mutex_);
        handlers_[path] = std::move(handler);
    }
    uint16_t port() const { return server_.port(); }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    std::vector<WebRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The last request for a path; an empty request when none came.
    WebRequest last(const std::string &path) const
    {
        std::lock_guard lock(mutex_);
        for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
            if (it->path == path)
                return *it;
        return {};
    }

private:
    void serve(int fd)
    {
        std::string head;
        char c;
        pollfd watch {fd, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && ::poll(&watch, 1, 5000) > 0 && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        WebRequest request;
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        auto sp1 = first.find(' '), sp2 = first.rfind(' ');
        if (sp1 == std::string::npos || sp2 == sp1)
            return;
        request.method = first.substr(0, sp1);
        std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        if (auto q = target.find('?'); q != std::string::npos) {
            request.query = target.substr(q + 1);
            target.resize(q);
        }
        request.path = target;
        for (std::size_t pos = lineEnd + 2; pos < head.size();) {
            auto end = head.find("\r\n", pos);
            if (end == std::string::npos || end == pos)
                break;
            std::string line = head.substr(pos, end - pos);
            auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char &ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
            pos = end + 2;
        }
        std::size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
        std::vector<char> buffer(65536);
        while (request.body.size() < length && ::poll(&watch, 1, 5000) > 0) {
            ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), length - request.body.size()), 0);
            if (n <= 0)
                break;
            request.body.append(buffer.data(), static_cast<std::size_t>(n));
        }
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (handlers_.count(request.path))
                handler = handlers_[request.path];
        }
        WebReply reply = handler ? handler(request) : WebReply {404, "Not Found", {}, "not found"};
        std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto &[name, value] : reply.headers)
            answer += name + ": " + value + "\r\n";
        answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        SendAll(fd, answer);
    }

    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<WebRequest> requests_;
    TcpScriptServer server_; // last: stops before the members above go
};

} // namespace crashtrap::test
