#pragma once

// The info bar's list from the update job (entries separated by TAB, each "F" for a cached picture
// or "U" and a page location) and its shuffle: every entry is shown once per round in random order.
// Main thread.

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ferlio {

class TInfoRotation {
public:
    // InfoItems and InfoCount; more than one entry starts a shuffle.
    void SetItems(const std::string &items, int count);
    // Seeds the generator and starts a round with every entry.
    void SetupInfoShuffle();
    bool HasItems() const { return InfoCount > 0 && !InfoItems.empty(); }
    // Picks the next entry (InfoCurrent) and gives its field; nothing when a single entry is
    // already shown. The field may be empty.
    std::optional<std::string> NextField();
    // Field number (counted from 1) of InfoItems; "" when there is none.
    std::string Field(int number) const;
    // Tests fix the shuffle.
    void Seed(unsigned seed) { random_.seed(seed); }

    std::string InfoItems;
    int InfoCount = 0;
    std::vector<int> InfoOrder;
    int InfoRemaining = 0;
    int InfoCurrent = 0;

private:
    void newRound();

    std::mt19937 random_;
};

} // namespace ferlio
