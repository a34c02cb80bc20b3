#include "mainwindow/info_rotation.h"

#include <algorithm>
#include <numeric>

namespace ferlio {

void TInfoRotation::SetItems(const std::string &items, int count)
{
    InfoItems = items;
    InfoCount = count;
    if (InfoCount > 1)
        SetupInfoShuffle();
}

void TInfoRotation::SetupInfoShuffle()
{
    random_.seed(std::random_device {}());
    newRound();
}

void TInfoRotation::newRound()
{
    InfoRemaining = InfoCount;
    InfoOrder.resize(static_cast<std::size_t>(std::max(InfoCount, 0)));
    std::iota(InfoOrder.begin(), InfoOrder.end(), 1);
}

std::optional<std::string> TInfoRotation::NextField()
{
    if (InfoCount < 2) {
        if (InfoCurrent == 1)
            return std::nullopt;
        InfoCurrent = 1;
    } else {
        if (InfoOrder.size() != static_cast<std::size_t>(InfoCount))
            newRound();
        const int remaining = std::clamp(InfoRemaining, 1, InfoCount);
        std::size_t at = std::uniform_int_distribution<int>(0, remaining - 1)(random_);
        for (; at < InfoOrder.size(); ++at)
            if (InfoOrder[at] != 0) {
                InfoCurrent = InfoOrder[at];
                InfoOrder[at] = 0;
                break;
            }
        if (InfoRemaining < 2)
            newRound();
        else
            --InfoRemaining;
    }
    return Field(InfoCurrent);
}

std::string TInfoRotation::Field(int number) const
{
    if (number < 1)
        return {};
    std::size_t begin = 0;
    for (int field = 1; field < number; ++field) {
        begin = InfoItems.find('\t', begin);
        if (begin == std::string::npos)
            return {};
        ++begin;
    }
    return InfoItems.substr(begin, InfoItems.find('\t', begin) - begin);
}

} // namespace ferlio
