#pragma once

// Reads form values from an HTML page the way a browser would submit them: tag and attribute names
// without regard to case, attribute values in double, single or no quotes. Every reader returns
// std::nullopt when the page has no such control. Pure functions, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace crashtrap {

// The value of the <input> with this name.
std::optional<std::string> FormInputValue(std::string_view html, std::string_view name);
// The content of the <textarea> with this name.
std::optional<std::string> FormTextareaValue(std::string_view html, std::string_view name);
// The value of the selected option of the <select> with this name (its first option when none is
// selected; an option without a value attribute gives its text).
std::optional<std::string> FormSelectedValue(std::string_view html, std::string_view name);
// The value of the option of that <select> whose text (trimmed) equals `text`, case aside.
std::optional<std::string> FormOptionValueByText(std::string_view html, std::string_view name,
                                                 std::string_view text);
// True when any <option> of the page has this text (trimmed, case aside).
bool FormHasOptionText(std::string_view html, std::string_view text);
// The selected value of the select with this name, else the value of the input of that name.
std::optional<std::string> FormSelectOrInputValue(std::string_view html, std::string_view name);

} // namespace crashtrap
