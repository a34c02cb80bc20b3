#pragma once

// The translations of one GNU gettext message catalogue (.mo), as the iso-codes package ships them
// (/usr/share/locale/<locale>/LC_MESSAGES/iso_3166-1.mo and the like).

#include <map>
#include <string>

namespace ferlio {

class MoCatalog {
public:
    // Returns false on failure (missing, short or not a catalogue), with the reason in error.
    bool Load(const std::string &fileName, std::string &error);
    // The translation of text; text itself when the catalogue has none.
    std::string Translate(const std::string &text) const;
    std::size_t Size() const { return messages_.size(); }
    const std::map<std::string, std::string> &Messages() const { return messages_; }
    void SetMessages(std::map<std::string, std::string> messages) { messages_ = std::move(messages); }

private:
    std::map<std::string, std::string> messages_;
};

} // namespace ferlio
