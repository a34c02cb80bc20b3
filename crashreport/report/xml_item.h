#pragma once

// TXMLItem and TXMLItems: the small element tree of the XML report. An item writes itself as
// indentation, "<name", its attributes, then "/>" when it has neither content nor children, else ">",
// the content, its children (each indented two more blanks, on lines of their own) and "</name>";
// every element ends with CR LF.
// Attribute values and content are escaped per character: the double quote, "&", the apostrophe, "<",
// ">", TAB, LF, CR and every character from U+007F on become "&#" plus at least three decimal digits
// and ";"; other control characters, which XML cannot hold, become "?". Text that is not UTF-8 is
// taken as Windows-1252. One tree belongs to one thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

class TXMLItem;

class TXMLItems {
public:
    explicit TXMLItems(TXMLItem *parent = nullptr) : parent_(parent) {}
    // Creates and appends an element; the list owns it.
    TXMLItem &Add(std::string name);
    int Count() const { return static_cast<int>(items_.size()); }
    TXMLItem &operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }

private:
    TXMLItem *parent_;
    std::vector<std::unique_ptr<TXMLItem>> items_;
};

class TXMLItem {
public:
    explicit TXMLItem(std::string name, TXMLItem *parent = nullptr, int indentation = 0);

    const std::string &Name() const { return name_; }
    TXMLItem *Parent() const { return parent_; }
    TXMLItems &Children() { return children_; }
    void SetContent(std::string content) { content_ = std::move(content); }
    void SetIndentation(int blanks) { indentation_ = blanks; }

    TXMLItem &AddAttribute(std::string_view name, std::string_view value);
    TXMLItem &AddChild(std::string name) { return children_.Add(std::move(name)); }
    std::string Text() const;

private:
    void write(std::string &out, int indentation) const;

    std::string name_;
    std::string attributes_;
    std::string content_;
    int indentation_;
    TXMLItems children_;
    TXMLItem *parent_;
};

std::string XmlEscape(std::string_view text);

} // namespace crashtrap
