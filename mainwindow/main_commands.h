#pragma once

// Pure rules of the main window's commands. Any thread.

#include <string>

namespace ferlio {

// A User.ini [Channel] value: the channel id before the first "-" (0 when not a number), the name
// after it.
struct ChannelBinding {
    int id = 0;
    std::string name;
};
ChannelBinding ParseChannelBinding(const std::string &value);

// The number page after a step of -10 or +10; pages start at 1 to 81, otherwise first stays.
int PageAfter(int first, int step);

// Only http and https locations from server texts are handed to the desktop.
bool IsWebLocation(const std::string &text);

} // namespace ferlio
