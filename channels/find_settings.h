#pragma once

// What the find dialog searches for, as "Find &Next" repeats it.

#include <functional>
#include <string>

namespace ferlio {

struct FindSettings {
    std::string text;
    int direction = 1; // 1 down, 0 up
    bool matchCase = false;
    int mode = 0; // 1 exact, 0 vague
};

// The find dialog's settings; false when there is nothing to search for.
using FindSettingsSource = std::function<bool(FindSettings &)>;

} // namespace ferlio
