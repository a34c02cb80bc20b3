#include "mainwindow/plan_list.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/shared_routines.h"
#include "platform/fs/files.h"
#include "platform/text/ascii_text.h"
#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ferlio {

void TPlanItem::Assign(const TPlanItem &other)
{
    Action = other.Action;
    Volume = other.Volume;
    ChannelID = other.ChannelID;
    Name = other.Name;
    TimeType = other.TimeType;
    Start = other.Start;
    End = other.End;
}

bool TPlanItem::Equals(const TPlanItem &other) const
{
    return Action == other.Action && Volume == other.Volume && ChannelID == other.ChannelID &&
           Name == other.Name && TimeType == other.TimeType && Start == other.Start && End == other.End;
}

int TPlanItem::StartDay() const
{
    return static_cast<int>(std::trunc(Start));
}
int TPlanItem::EndDay() const
{
    return static_cast<int>(std::trunc(End));
}

TPlanList::TPlanList(const std::string &fileName) : fileName_(fileName)
{
    LoadFromFile();
}

void TPlanList::SetFileName(const std::string &fileName)
{
    if (fileName == fileName_)
        return;
    fileName_ = fileName;
    LoadFromFile();
}

namespace {

bool parseInt(const std::string &text, int &value)
{
    const char *begin = text.data(), *end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return begin != end && ec == std::errc() && ptr == end;
}

int intOrZero(const std::string &text)
{
    int value = 0;
    return parseInt(text, value) ? value : 0;
}

// A name must not break the line or its fields.
std::string storedName(std::string name)
{
    for (char &c : name)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return name;
}

} // namespace

bool ParsePlanLine(const std::string &line, TPlanItem &item)
{
    std::string rest(platform::trimControls(line));
    if (rest.empty())
        return false;
    std::string fields[7];
    for (auto &field : fields)
        SplitFirst(rest, "\t", field);
    int timeType = 0;
    // The type decides how Start and End read; a line without a known type is dropped rather
    // than turned into a task that never runs.
    if (!parseInt(fields[2], timeType) || timeType < ttOnce || timeType > ttWeekly)
        return false;
    item.ChannelID = intOrZero(fields[0]);
    item.Name = fields[1];
    item.TimeType = static_cast<std::uint8_t>(timeType);
    item.Start = StrToDateTimeDefEx(fields[3], 0);
    item.End = StrToDateTimeDefEx(fields[4], 0);
    item.Action = static_cast<std::uint8_t>(intOrZero(fields[5]));
    item.Volume = intOrZero(fields[6]);
    return true;
}

std::string FormatPlanDateTime(DateTime value)
{
    platform::DateTimeParts p = platform::decodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return text;
}

std::string FormatPlanLine(const TPlanItem &item)
{
    return std::to_string(item.ChannelID) + "\t" + storedName(item.Name) + "\t" +
           std::to_string(item.TimeType) + "\t" + FormatPlanDateTime(item.Start) + "\t" +
           FormatPlanDateTime(item.End) + "\t" + std::to_string(item.Action) + "\t" +
           std::to_string(item.Volume);
}

void TPlanList::LoadFromFile()
{
    Clear();
    std::error_code ec;
    if (!std::filesystem::exists(fileName_, ec))
        return;
    std::optional<std::string> bytes = platform::readFile(fileName_);
    if (!bytes) {
        WriteLog("TPlanList.LoadFromFile: cannot read " + fileName_, true);
        return;
    }
    std::string text = platform::decodeText(*bytes, platform::legacyCodePage(CurLanguage()));
    int lineNo = 0;
    for (const std::string &line : platform::splitLines(text)) {
        ++lineNo;
        if (platform::trimControls(line).empty())
            continue;
        auto item = std::make_unique<TPlanItem>();
        if (ParsePlanLine(line, *item))
            Add(std::move(item));
        else
            WriteLog("TPlanList.LoadFromFile: line " + std::to_string(lineNo) + " of " + fileName_ +
                         " has no valid TimeType, skipped",
                     true);
    }
}

bool TPlanList::SaveToFile() const
{
    std::string text;
    for (const auto &item : items_)
        text += FormatPlanLine(*item) + "\r\n";
    if (platform::writeFileAtomically(fileName_, text))
        return true;
    WriteLog("TPlanList.SaveToFile: cannot write " + fileName_, true);
    return false;
}

TPlanItem *TPlanList::Add(std::unique_ptr<TPlanItem> item)
{
    items_.push_back(std::move(item));
    return items_.back().get();
}

void TPlanList::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

int TPlanList::IndexOf(const TPlanItem *item) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].get() == item)
            return i;
    return -1;
}

void TPlanList::Remove(const TPlanItem *item)
{
    Delete(IndexOf(item));
}

namespace {
std::unique_ptr<TPlanList> &planListInstance()
{
    static std::unique_ptr<TPlanList> instance;
    return instance;
}
} // namespace

TPlanList &GetPlanList()
{
    auto &instance = planListInstance();
    if (!instance)
        instance = std::make_unique<TPlanList>(AppPath() + "plan.dat");
    return *instance;
}

void ResetPlanListForTesting()
{
    planListInstance().reset();
}

} // namespace ferlio
