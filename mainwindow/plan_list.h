#pragma once

// The scheduled tasks: TPlanItem and the process-wide TPlanList kept in plan.dat beside the
// executable. The main timer starts and stops the tasks; the task window edits them and saves the
// list after every change. Main thread only.

#include "platform/fs/date_time.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferlio {

using platform::DateTime;

enum TPlanAction : std::uint8_t { paPlay = 0, paRecord = 1 };
enum TPlanTimeType : std::uint8_t { ttOnce = 0, ttDaily = 1, ttWeekly = 2 };

// Start and End: once, a full date-time; daily, a time of day on day 0; weekly, the weekday index
// (0 Monday to 6 Sunday) plus the time of day.
struct TPlanItem {
    std::uint8_t Action = paPlay;
    int Volume = 0;
    int ChannelID = 0;
    std::string Name;
    std::uint8_t TimeType = ttOnce;
    DateTime Start = 0;
    DateTime End = 0;
    // Run-time only, never stored nor copied by Assign.
    bool Running = false;
    // Set by whoever starts the task when that start began a recording, so that the stop ends the
    // recording even after the task was changed to play only.
    bool RecordStarted = false;

    // The seven stored fields.
    void Assign(const TPlanItem &other);
    bool Equals(const TPlanItem &other) const;
    int StartDay() const;
    int EndDay() const;
};

class TPlanList {
public:
    // Sets the file name and loads it.
    explicit TPlanList(const std::string &fileName);

    const std::string &FileName() const { return fileName_; }
    // Loads when the name differs from the current one.
    void SetFileName(const std::string &fileName);
    // Clears, then reads the file when it exists. Lines that cannot be read are skipped with a log
    // line; the rest still loads.
    void LoadFromFile();
    // Writes every item in list order, replacing the file. False (with a log line) on failure.
    bool SaveToFile() const;

    int Count() const { return static_cast<int>(items_.size()); }
    TPlanItem *Items(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    void Clear() { items_.clear(); }
    TPlanItem *Add(std::unique_ptr<TPlanItem> item);
    void Delete(int index);
    // By identity; nothing when the item is not in the list.
    void Remove(const TPlanItem *item);
    int IndexOf(const TPlanItem *item) const;

    // Called before every manual play, stop or open command and after a recording stopped by hand.
    // They do nothing.
    void UserPlayNotify() {}
    void UserRecordNotify() {}

private:
    std::string fileName_;
    std::vector<std::unique_ptr<TPlanItem>> items_;
};

// One line of plan.dat (without its line end); false when the line holds no task.
bool ParsePlanLine(const std::string &line, TPlanItem &item);
std::string FormatPlanLine(const TPlanItem &item);
// "yyyy-mm-dd hh:nn:ss".
std::string FormatPlanDateTime(DateTime value);

// Created on first use with AppPath + "plan.dat".
TPlanList &GetPlanList();
// Drops the singleton so that the next GetPlanList loads again (tests change AppPath).
void ResetPlanListForTesting();

} // namespace ferlio
