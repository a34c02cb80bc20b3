/*
 * Pulls control values out of HTML with a small forward scan instead of a full document tree. Tags
 * turns the page into a flat list of tags, each with its attributes and the offset where its
 * content begins. The readers search that list for the first control with the wanted name and,
 * where they need text, go back to the page at that offset. Nothing is kept between calls, so each
 * reader scans the page anew.
 */
#include "crashreport/delivery/html_form.h"

#include "crashreport/core/text_utils.h"

#include <cctype>
#include <map>
#include <vector>

namespace crashtrap {

namespace {

struct Tag {
    std::string name;                              // lower case; "/select" for an end tag
    std::map<std::string, std::string> attributes; // names lower case
    bool hasAttribute(const std::string &key) const { return attributes.count(key) != 0; }
    std::size_t end = 0; // offset after ">"
};

// The tag starting at html[at] == '<'.
Tag ReadTag(std::string_view html, std::size_t at)
{
    Tag tag;
    std::size_t i = at + 1;
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (i < html.size() && !isSpace(html[i]) && html[i] != '>')
        tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    while (i < html.size() && html[i] != '>') {
        // Slashes are skipped along with blanks, so the end of <input name="a" /> does not produce
        // an attribute.
        while (i < html.size() && (isSpace(html[i]) || html[i] == '/'))
            ++i;
        std::string key;
        while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                auto close = html.find(quote, i);
                // An unclosed quote takes the rest of the page as the value. The index then ends
                // up one past the size, which the bounds checks here and the clamped end below
                // allow for.
                if (close == std::string_view::npos)
                    close = html.size();
                value = html.substr(i, close - i);
                i = close + 1;
            } else {
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>')
                    value += html[i++];
            }
        }
        // emplace keeps the first value when an attribute is repeated.
        if (!key.empty())
            tag.attributes.emplace(key, value);
    }
    tag.end = i < html.size() ? i + 1 : html.size();
    return tag;
}

// Every tag with one of the names, in page order.
std::vector<Tag> Tags(std::string_view html)
{
    std::vector<Tag> tags;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        // Tags inside comments are not controls. The scan resumes behind the comment, and an
        // unclosed comment ends it.
        if (html.substr(at).starts_with("<!--")) {
            auto close = html.find("-->", at);
            if (close == std::string_view::npos)
                break;
            at = close;
            continue;
        }
        tags.push_back(ReadTag(html, at));
        // The loop searches from at + 1, so this resumes exactly at the tag's end, and a "<"
        // inside a quoted attribute value is not taken for a tag.
        at = tags.back().end - 1;
    }
    return tags;
}

bool NameIs(const Tag &tag, std::string_view name)
{
    auto found = tag.attributes.find("name");
    return found != tag.attributes.end() && found->second == name;
}

// The trimmed text between an offset and the next tag or the end of the page. The offset must not
// exceed the page size, which Tag::end guarantees.
std::string TextUpTo(std::string_view html, std::size_t from)
{
    auto next = html.find('<', from);
    return std::string(TrimBlanks(html.substr(from, next == std::string_view::npos ? next : next - from)));
}

struct Option {
    std::string value, text;
    bool selected;
};

// The options of the select with this name; nullopt when there is no such select.
std::optional<std::vector<Option>> SelectOptions(std::string_view html, std::string_view name)
{
    std::vector<Tag> tags = Tags(html);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].name != "select" || !NameIs(tags[i], name))
            continue;
        std::vector<Option> options;
        // The options run up to the end tag, or to the end of the page if there is none. Other
        // tags in between are passed over.
        for (std::size_t j = i + 1; j < tags.size() && tags[j].name != "/select"; ++j) {
            if (tags[j].name != "option")
                continue;
            Option option {{}, TextUpTo(html, tags[j].end), tags[j].hasAttribute("selected")};
            auto value = tags[j].attributes.find("value");
            // An attribute value="" counts as a value and stays empty; only a missing attribute
            // makes the text stand in.
            option.value = value != tags[j].attributes.end() ? value->second : option.text;
            options.push_back(option);
        }
        return options;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> FormInputValue(std::string_view html, std::string_view name)
{
    for (const Tag &tag : Tags(html))
        if (tag.name == "input" && NameIs(tag, name)) {
            auto value = tag.attributes.find("value");
            // An input without a value attribute exists and gives an empty string, unlike a
            // missing input, which gives nullopt.
            return value == tag.attributes.end() ? std::string() : value->second;
        }
    return std::nullopt;
}

std::optional<std::string> FormTextareaValue(std::string_view html, std::string_view name)
{
    for (const Tag &tag : Tags(html))
        if (tag.name == "textarea" && NameIs(tag, name)) {
            // The lower-case copy serves only to find the end tag in any case; the result is cut
            // from the original text. Without an end tag the rest of the page is returned.
            std::string lower = LowerCase(html.substr(tag.end));
            auto close = lower.find("</textarea");
            return std::string(html.substr(tag.end, close == std::string::npos ? std::string::npos : close));
        }
    return std::nullopt;
}

std::optional<std::string> FormSelectedValue(std::string_view html, std::string_view name)
{
    auto options = SelectOptions(html, name);
    if (!options)
        return std::nullopt;
    for (const Option &option : *options)
        if (option.selected)
            return option.value;
    // A select without options gives an empty string, so nullopt still means that there is no such
    // select.
    return options->empty() ? std::string() : options->front().value;
}

std::optional<std::string> FormOptionValueByText(std::string_view html, std::string_view name,
                                                 std::string_view text)
{
    auto options = SelectOptions(html, name);
    if (!options)
        return std::nullopt;
    for (const Option &option : *options)
        if (CompareTextNoCase(option.text, TrimBlanks(text)))
            return option.value;
    // A missing select and a missing text give the same answer, which lets callers supply one
    // fallback with value_or.
    return std::nullopt;
}

bool FormHasOptionText(std::string_view html, std::string_view text)
{
    for (const Tag &tag : Tags(html))
        if (tag.name == "option" && CompareTextNoCase(TextUpTo(html, tag.end), TrimBlanks(text)))
            return true;
    return false;
}

std::optional<std::string> FormSelectOrInputValue(std::string_view html, std::string_view name)
{
    // Tests for presence, not content: a select whose value is empty still wins over an input of
    // the same name.
    if (auto selected = FormSelectedValue(html, name))
        return selected;
    return FormInputValue(html, name);
}

} // namespace crashtrap
