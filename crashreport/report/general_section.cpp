#include "crashreport/report/general_section.h"

#include "crashreport/report/log_item.h"

namespace crashtrap {

namespace {

struct ItemDescription {
    int Group;     // 1 to 7
    int LabelText; // message number
    int ShowBit;
};

// Company (3.4) and Privileges (3.5) have their show bits the other way round.
constexpr std::array<ItemDescription, kGeneralItemsInReport> kItems = {{
    {1, 38, 0},  {1, 39, 1},  {1, 40, 2},  {1, 41, 3},  {1, 42, 4},  {1, 43, 5},  {2, 45, 6},  {2, 46, 7},
    {2, 47, 8},  {2, 48, 9},  {2, 49, 10}, {2, 50, 11}, {2, 51, 12}, {2, 52, 13}, {2, 53, 14}, {2, 54, 15},
    {3, 56, 16}, {3, 57, 17}, {3, 58, 18}, {3, 59, 20}, {3, 60, 19}, {4, 62, 21}, {4, 63, 22}, {4, 64, 23},
    {4, 65, 24}, {5, 67, 25}, {5, 68, 26}, {5, 69, 27}, {5, 70, 28}, {5, 71, 29}, {5, 72, 30}, {5, 73, 31},
    {5, 74, 32}, {5, 75, 33}, {5, 76, 34}, {5, 77, 35}, {6, 79, 36}, {6, 80, 37}, {6, 81, 38}, {6, 82, 39},
    {6, 83, 40}, {7, 85, 41}, {7, 86, 42}, {7, 87, 43}, {7, 88, 44}, {7, 89, 45}, {7, 90, 46},
}};

constexpr std::array<int, 8> kGroupTitleText = {0, 37, 44, 55, 61, 66, 78, 84};

} // namespace

int GeneralItemShowBit(TGeneralItem item)
{
    return kItems[static_cast<std::size_t>(item)].ShowBit;
}

std::string BuildGeneralSection(const TGeneralValues &values, std::uint64_t showOptions,
                                const std::function<std::string(int)> &messages, bool activeControlsShown)
{
    TLogItem items(1);
    int group = 0;
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        const ItemDescription &d = kItems[i];
        if (d.Group != group) {
            group = d.Group;
            items.AddGroup(messages(kGroupTitleText[static_cast<std::size_t>(group)]));
        }
        bool show = (showOptions >> d.ShowBit) & 1;
        if (group == 4 && !activeControlsShown)
            show = false;
        items.AddItem(messages(d.LabelText), values[i], show);
    }
    return std::string(kReportHeader) + "\r\n\r\n" + items.Text();
}

} // namespace crashtrap
