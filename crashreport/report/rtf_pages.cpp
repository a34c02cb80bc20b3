#include "crashreport/report/rtf_pages.h"

#include <cctype>
#include <vector>

namespace crashtrap {

namespace {

std::string escapeLine(std::string_view line)
{
    std::string out;
    for (char c : line) {
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            result.push_back(text.substr(start));
            return result;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// "  2.7 ID            : 1A2B": blanks, a number of digits and dots, then the name up to ": ".
bool splitItem(std::string_view line, std::string_view &number, std::string_view &name,
               std::string_view &value)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    const std::size_t numberStart = i;
    while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.'))
        ++i;
    if (i == numberStart || i == 0 || i >= line.size() || line[i] != ' ')
        return false;
    const auto colon = line.find(": ", i);
    if (colon == std::string_view::npos)
        return false;
    number = line.substr(0, i);
    name = line.substr(i, colon + 2 - i);
    value = line.substr(colon + 2);
    return true;
}

} // namespace

std::string RtfEscape(std::string_view text)
{
    std::string out;
    const auto all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        out += escapeLine(all[i]);
        if (i + 1 < all.size())
            out += "\\par\r\n";
    }
    return out;
}

std::string RtfDocument(std::string_view body, int charset, std::string_view fontName, int fontSize)
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset" +
           std::to_string(charset) + " " + std::string(fontName) +
           ";}}\r\n{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
           "\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;"
           "}\r\n"
           "\\f0\\fs" +
           std::to_string(fontSize * 2) + " " + std::string(body) + "}";
}

std::string GeneralToRtfBody(std::string_view text)
{
    std::string out;
    const auto all = lines(text);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view line = all[i];
        std::string_view number, name, value;
        if (i == 0)
            out += "\\cf1\\b " + escapeLine(line) + "\\b0\\cf0 ";
        else if (!line.empty() && line[0] != ' ' && line.back() == ':')
            out += "\\cf3\\b " + escapeLine(line) + "\\b0\\cf0 ";
        else if (!line.empty() && line[0] == '-')
            out += "\\cf3 " + escapeLine(line) + "\\cf0 ";
        else if (splitItem(line, number, name, value))
            out += "\\cf5 " + escapeLine(number) + "\\cf2 " + escapeLine(name) + "\\cf4 " +
                   escapeLine(value) + "\\cf0 ";
        else
            out += escapeLine(line);
        if (i + 1 < all.size())
            out += "\\par\r\n";
    }
    return out;
}

std::string GeneralToRtf(std::string_view text, int charset, std::string_view fontName, int fontSize)
{
    return RtfDocument(GeneralToRtfBody(text), charset, fontName, fontSize);
}

} // namespace crashtrap
