#include "crashreport/report/xml_item.h"

#include "crashreport/core/text_utils.h"

#include <cstdint>
#include <cstdio>

namespace crashtrap {

namespace {

// Decodes one UTF-8 sequence of valid text at `pos`.
std::uint32_t nextCodePoint(std::string_view text, std::size_t &pos)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && pos + k < text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void appendReference(std::string &out, std::uint32_t cp)
{
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#%03u;", cp);
    out += reference;
}

} // namespace

std::string XmlEscape(std::string_view raw)
{
    const std::string text = ToUtf8(raw);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const std::uint32_t cp = nextCodePoint(text, pos);
        if (cp == '\t' || cp == '\n' || cp == '\r' || cp == '"' || cp == '&' || cp == '\'' || cp == '<' ||
            cp == '>')
            appendReference(out, cp);
        else if (cp < 32 || cp == 0xFFFE || cp == 0xFFFF)
            out += '?';
        else if (cp >= 127)
            appendReference(out, cp);
        else
            out.append(text, start, pos - start);
    }
    return out;
}

TXMLItem &TXMLItems::Add(std::string name)
{
    items_.push_back(std::make_unique<TXMLItem>(std::move(name), parent_));
    return *items_.back();
}

TXMLItem::TXMLItem(std::string name, TXMLItem *parent, int indentation)
    : name_(std::move(name)), indentation_(indentation), children_(this), parent_(parent)
{
}

TXMLItem &TXMLItem::AddAttribute(std::string_view name, std::string_view value)
{
    attributes_ += ' ';
    attributes_ += name;
    attributes_ += "=\"";
    attributes_ += XmlEscape(value);
    attributes_ += '"';
    return *this;
}

std::string TXMLItem::Text() const
{
    std::string out;
    write(out, indentation_);
    return out;
}

void TXMLItem::write(std::string &out, int indentation) const
{
    const std::string indent(static_cast<std::size_t>(indentation), ' ');
    out += indent;
    out += '<';
    out += name_;
    out += attributes_;
    if (content_.empty() && children_.Count() == 0) {
        out += "/>\r\n";
        return;
    }
    out += '>';
    out += XmlEscape(content_);
    if (children_.Count() > 0) {
        out += "\r\n";
        for (int i = 0; i < children_.Count(); ++i)
            children_[i].write(out, indentation + 2);
        out += indent;
    }
    out += "</";
    out += name_;
    out += ">\r\n";
}

} // namespace crashtrap
