#include "platform/browser/html_document.h"

#include "platform/text/ascii_text.h"

#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <gumbo.h>
#include <iconv.h>
#include <memory>

namespace platform {

namespace {

struct GumboOwner {
    GumboOutput *output;
    ~GumboOwner() { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

std::string attributeOf(const GumboElement &element, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : std::string();
}

std::string textOf(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA)
        return node->v.text.text;
    if (node->type != GUMBO_NODE_ELEMENT)
        return {};
    std::string text;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        text += textOf(static_cast<const GumboNode *>(children.data[i]));
    return text;
}

// PARAM elements inside an OBJECT, not those of a nested OBJECT.
void collectParams(const GumboNode *node, ObjectElement &object)
{
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag == GUMBO_TAG_OBJECT)
            continue;
        if (child->v.element.tag == GUMBO_TAG_PARAM)
            object.params.emplace_back(attributeOf(child->v.element, "name"),
                                       attributeOf(child->v.element, "value"));
        else
            collectParams(child, object);
    }
}

void walk(const GumboNode *node, HtmlDocument &document)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_TITLE && document.title.empty()) {
        document.title = std::string(platform::trim(textOf(node), " \t\r\n\f"));
    } else if (element.tag == GUMBO_TAG_OBJECT) {
        ObjectElement object;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            object.attributes.emplace(platform::lowerAscii(attribute->name), attribute->value);
        }
        object.classId = object.attribute("classid");
        collectParams(node, object);
        document.objects.push_back(std::move(object));
    } else if (element.tag == GUMBO_TAG_IMG) {
        const std::string source = std::string(platform::trim(attributeOf(element, "src"), " \t\r\n\f"));
        if (!source.empty() && std::find(document.imageSources.begin(), document.imageSources.end(),
                                         source) == document.imageSources.end())
            document.imageSources.push_back(source);
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        walk(static_cast<const GumboNode *>(element.children.data[i]), document);
}

std::string charsetFromContent(const std::string &content)
{
    const std::string text = platform::lowerAscii(content);
    const auto at = text.find("charset=");
    if (at == std::string::npos)
        return {};
    std::string name = text.substr(at + 8);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
    return std::string(platform::trim(name.substr(0, name.find_first_of("; ")), " \t\r\n\f"));
}

void findMetaCharset(const GumboNode *node, std::string &charset)
{
    if (node->type != GUMBO_NODE_ELEMENT || !charset.empty())
        return;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_META) {
        charset = platform::lowerAscii(platform::trim(attributeOf(element, "charset"), " \t\r\n\f"));
        if (charset.empty() && platform::lowerAscii(attributeOf(element, "http-equiv")) == "content-type")
            charset = charsetFromContent(attributeOf(element, "content"));
        return;
    }
    for (unsigned i = 0; i < element.children.length && charset.empty(); ++i)
        findMetaCharset(static_cast<const GumboNode *>(element.children.data[i]), charset);
}

bool validUtf8(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        int more = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (more < 0 || end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += more + 1;
    }
    return true;
}

// False when iconv does not know the charset or the bytes do not fit it.
bool convert(const std::string &bytes, const std::string &charset, std::string &out)
{
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::unique_ptr<void, int (*)(iconv_t)> owner(cd, iconv_close);
    out.assign(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.resize(out.size() - outLeft);
    return true;
}

} // namespace

std::string ObjectElement::attribute(const std::string &name) const
{
    const auto it = attributes.find(platform::lowerAscii(name));
    return it == attributes.end() ? std::string() : it->second;
}

std::string ObjectElement::param(const std::string &name) const
{
    const std::string wanted = platform::lowerAscii(name);
    for (const auto &[key, value] : params)
        if (platform::lowerAscii(key) == wanted)
            return value;
    return {};
}

HtmlDocument parseHtml(const std::string &html, const std::string &url)
{
    HtmlDocument document;
    document.url = url;
    document.html = html;
    GumboOwner parsed {gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())};
    walk(parsed.output->root, document);
    return document;
}

std::string metaCharset(const std::string &html)
{
    GumboOwner parsed {gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())};
    std::string charset;
    findMetaCharset(parsed.output->root, charset);
    return charset;
}

std::string pageTextToUtf8(const std::string &bytes, const std::string &charset)
{
    std::string out;
    const std::string name = platform::lowerAscii(platform::trim(charset, " \t\r\n\f"));
    if (name == "utf-8" || name == "utf8") {
        if (validUtf8(bytes))
            return bytes;
    } else if (!name.empty() && convert(bytes, name, out)) {
        return out;
    }
    if (validUtf8(bytes))
        return bytes;
    return convert(bytes, "WINDOWS-1252", out) ? out : convert(bytes, "ISO-8859-1", out) ? out : bytes;
}

std::string resolveUrl(const std::string &base, const std::string &relative)
{
    const QUrl baseUrl(QString::fromStdString(base));
    const QUrl relativeUrl(QString::fromStdString(relative));
    // A page from memory ("about:blank") has no base to resolve against.
    if (!relativeUrl.isRelative() || baseUrl.isRelative() || baseUrl.scheme() == "about")
        return relative;
    return baseUrl.resolved(relativeUrl).toString().toStdString();
}

std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace platform
