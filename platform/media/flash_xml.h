#pragma once

// The external-interface XML of the Flash-like host: requests
// <invoke name="N" returntype="xml"><arguments>...</arguments></invoke> whose arguments are
// <string>text</string>, <number>digits</number>, <true/>, <false/> or <null/>. Parsing is
// tolerant: unknown pieces and stray text between values are skipped. Any thread.

#include <string>
#include <vector>

namespace platform {

struct FlashValue {
    enum class Kind { String, Number, Bool, Null };
    Kind kind = Kind::Null;
    std::string text; // decoded text of a string, digits of a number, "true"/"false"
};

// The invoke's name; empty when the request has none.
std::string flashInvokeName(const std::string &request);
std::vector<FlashValue> flashInvokeArguments(const std::string &request);

std::string flashInvoke(const std::string &name, const std::string &argumentsXml);
std::string flashString(const std::string &text); // escapes &, <, >
std::string flashNumber(long long value);
std::string flashBool(bool value);

} // namespace platform
