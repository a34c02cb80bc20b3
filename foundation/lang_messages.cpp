/*
 * Keeps the loaded messages in one map behind a mutex and swaps in a whole new map on each load.
 */
#include "foundation/lang_messages.h"

#include "foundation/lang_strings.h"

#include <mutex>

namespace ferlio {

namespace {

struct Messages {
    std::mutex mutex;
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> texts;
};

Messages &messages()
{
    static Messages m;
    return m;
}

} // namespace

std::string LangMessage(std::string_view key, std::string_view english, const std::vector<std::string> &args)
{
    std::string text(english);
    {
        Messages &m = messages();
        std::lock_guard lock(m.mutex);
        const auto found = m.texts.find(key);
        // A translation whose placeholders differ would take the wrong arguments.
        if (found != m.texts.end() && !found->second.empty() &&
            LangPlaceholders(found->second) == LangPlaceholders(text))
            text = found->second;
    }
    // Formatting works on a private copy after the lock is released, so a load at the same moment
    // cannot change the text under it.
    return FormatLangText(text, args);
}

void SetLangMessages(std::map<std::string, std::string, std::less<>> texts)
{
    Messages &m = messages();
    std::lock_guard lock(m.mutex);
    m.texts = std::move(texts);
}

} // namespace ferlio
