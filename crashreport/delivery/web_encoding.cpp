#include "crashreport/delivery/web_encoding.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace crashtrap {

namespace {

void AppendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool ReadWholeFile(const std::string &path, std::string &out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string BaseName(const std::string &path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string UrlEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string EncodeFormFields(const TWebFields &fields)
{
    std::string out;
    for (const auto &[name, value] : fields) {
        if (!out.empty())
            out += '&';
        out += UrlEncode(name) + "=" + UrlEncode(value);
    }
    return out;
}

std::string DecodeEntities(std::string_view text)
{
    static const std::pair<std::string_view, char> named[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&nbsp;", ' '}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto &[entity, character] : named) {
            if (text.substr(i).starts_with(entity)) {
                out += character;
                i += entity.size();
                done = true;
                break;
            }
        }
        if (!done && text.substr(i).starts_with("&#")) {
            std::size_t end = i + 2;
            unsigned long code = 0;
            while (end < text.size() && end - i < 10 && std::isdigit(static_cast<unsigned char>(text[end])))
                code = code * 10 + static_cast<unsigned long>(text[end++] - '0');
            if (end > i + 2 && end < text.size() && text[end] == ';' && code <= 0x10FFFF) {
                AppendUtf8(out, code);
                i = end + 1;
                done = true;
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

std::string NewMultipartBoundary()
{
    static thread_local std::mt19937 random {std::random_device {}()};
    std::uniform_int_distribution<int> digit(0, 15);
    std::string boundary = "---------------------------";
    for (int i = 0; i < 12; ++i)
        boundary += "0123456789ABCDEF"[digit(random)];
    return boundary;
}

std::string MultipartBody(const std::string &boundary, const TWebFields &fields, const TWebFields &files,
                          bool skipMissingFiles)
{
    std::string body;
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\";\r\n\r\n" +
                value + "\r\n";
    for (const auto &[name, path] : files) {
        std::string content;
        const bool exists = ReadWholeFile(path, content);
        if (!exists && skipMissingFiles)
            continue;
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
                (exists ? BaseName(path) : "") + "\";\r\nContent-Type: application/octet-stream\r\n\r\n" +
                content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string PageNameOf(std::string_view path)
{
    path = path.substr(0, path.find('?'));
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace crashtrap
