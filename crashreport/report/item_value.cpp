#include "crashreport/report/item_value.h"

#include "crashreport/core/text_utils.h"

namespace crashtrap {

std::string NormaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> SplitCrLfLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::string EncodeItemValue(std::string_view value)
{
    std::string text = NormaliseLineEnds(value);
    if (text.find("\r\n") == std::string::npos)
        return text;
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    std::string out;
    bool first = true;
    for (std::string_view line : SplitCrLfLines(text)) {
        if (!first)
            out += "\r\n ";
        first = false;
        out += TrimBlanks(line).empty() ? std::string(".") : ReplaceAll(line, ": ", ":_");
    }
    return out;
}

std::string DecodeItemValue(const std::vector<std::string_view> &lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i > 0) {
            out += "\r\n";
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
        }
        if (lines.size() > 1 && line == ".")
            continue;
        out += ReplaceAll(line, ":_", ": ");
    }
    return std::string(TrimBlanks(out));
}

} // namespace crashtrap
