#pragma once

// What the program reads of a loaded page: its title, its OBJECT elements in document order (with
// their attributes and PARAM children) and the locations of its pictures. Parsed with gumbo, which
// follows the HTML5 parsing rules, so broken markup still gives a document.

#include <map>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace platform {

struct ObjectElement {
    std::string classId;                                     // the classid attribute as written
    std::map<std::string, std::string> attributes;           // names lower-case
    std::vector<std::pair<std::string, std::string>> params; // PARAM name and value, in order
    QObject *object = nullptr; // the player object made for it, owned by the browser; null if none

    std::string attribute(const std::string &name) const; // "" when missing
    // The value of the first PARAM with that name (case-insensitive); "" when missing.
    std::string param(const std::string &name) const;
};

struct HtmlDocument {
    std::string url;  // the location it was loaded from ("about:blank" for text loaded from memory)
    std::string html; // the source, UTF-8
    std::string title;
    std::vector<ObjectElement> objects;
    std::vector<std::string> imageSources; // IMG src attributes, as written, in order, once each
};

// The document of UTF-8 page source.
HtmlDocument parseHtml(const std::string &html, const std::string &url);

// The charset named by a <meta charset> or <meta http-equiv content> tag, lower-case; "" when none.
std::string metaCharset(const std::string &html);

// Page bytes as UTF-8: in the charset given (from the server or the page), else as UTF-8 when they
// are valid UTF-8, else as windows-1252. An unknown charset counts as not given.
std::string pageTextToUtf8(const std::string &bytes, const std::string &charset);

// A location resolved against the page location it appears on.
std::string resolveUrl(const std::string &base, const std::string &relative);

// The text with & " < > written as character references, for attribute values and text.
std::string htmlEscape(const std::string &text);

} // namespace platform
