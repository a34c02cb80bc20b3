#pragma once

// The auto-crash check: a program that fails over and over within a short time is restarted or ended
// (the options' auto-crash operation) rather than left to fail on. One list per process, kept by
// processing under its lock.

#include <ctime>
#include <deque>

namespace crashtrap {

class TAutoCrashTimes {
public:
    // Records a reported exception at `when`, keeping the newest `count`.
    void Add(std::time_t when, int count);
    // `count` failures within `minutes`: the operation is due.
    bool Due(int count, int minutes) const;

private:
    std::deque<std::time_t> times_;
};

} // namespace crashtrap
