/*
 * Reads and writes the small invoke XML by plain text search, without an XML parser. The reading
 * half pulls the name and the argument values out of a request and undoes the entities; the
 * writing half wraps ready-made argument elements into an invoke. The functions share no state,
 * and malformed input shortens the result instead of raising an error.
 */
#include "platform/media/flash_xml.h"

namespace platform {
namespace {

std::string unescape(std::string text)
{
    // "&amp;" must come last: "&amp;lt;" then becomes the text "&lt;". Decoded first, it would be
    // decoded a second time into "<".
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &[from, to] : entities) {
        std::string::size_type at = 0;
        while ((at = text.find(from, at)) != std::string::npos) {
            text.replace(at, from.size(), to);
            // Continues behind the replacement, so "&amp;amp;" yields "&amp;" and the new '&' is
            // not read again.
            at += to.size();
        }
    }
    return text;
}

} // namespace

std::string flashInvokeName(const std::string &request)
{
    // Takes the first quoted text, whatever attribute it belongs to, so the name has to be the
    // first attribute of the request.
    auto first = request.find('"');
    if (first == std::string::npos)
        return {};
    auto second = request.find('"', first + 1);
    if (second == std::string::npos)
        return {};
    return request.substr(first + 1, second - first - 1);
}

std::vector<FlashValue> flashInvokeArguments(const std::string &request)
{
    std::vector<FlashValue> values;
    auto begin = request.find("<arguments>");
    if (begin == std::string::npos)
        return values;
    // Without a closing tag the rest of the request counts as arguments. The 11 is the length of
    // "<arguments>".
    auto end = request.find("</arguments>", begin);
    std::string args =
        request.substr(begin + 11, end == std::string::npos ? std::string::npos : end - begin - 11);
    std::string::size_type pos = 0;
    while ((pos = args.find('<', pos)) != std::string::npos) {
        auto close = args.find('>', pos);
        if (close == std::string::npos)
            break;
        std::string tag = args.substr(pos + 1, close - pos - 1);
        // Moving past the tag before looking at it lets unknown tags be skipped and keeps the loop
        // advancing.
        pos = close + 1;
        if (tag == "true/" || tag == "false/") {
            values.push_back({FlashValue::Kind::Bool, tag == "true/" ? "true" : "false"});
        } else if (tag == "null/" || tag == "undefined/") {
            values.push_back({FlashValue::Kind::Null, {}});
        } else if (tag == "string" || tag == "number") {
            auto endTag = args.find("</" + tag + ">", pos);
            // An unclosed value ends the parsing; the values found so far are still returned.
            if (endTag == std::string::npos)
                break;
            std::string text = args.substr(pos, endTag - pos);
            values.push_back(
                {tag == "string" ? FlashValue::Kind::String : FlashValue::Kind::Number, unescape(text)});
            // The 3 covers "</" and ">": for "number" the jump is 6 + 3 = 9 characters.
            pos = endTag + tag.size() + 3;
        }
    }
    return values;
}

std::string flashInvoke(const std::string &name, const std::string &argumentsXml)
{
    // Both texts go in unescaped, so argumentsXml must already consist of finished elements such
    // as those from flashString.
    return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + argumentsXml +
           "</arguments></invoke>";
}

std::string flashString(const std::string &text)
{
    std::string escaped;
    // Quotes can stay as they are, because the text becomes element content and not an attribute
    // value.
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return "<string>" + escaped + "</string>";
}

std::string flashNumber(long long value)
{
    return "<number>" + std::to_string(value) + "</number>";
}

std::string flashBool(bool value)
{
    return value ? "<true/>" : "<false/>";
}

} // namespace platform
