/*
 * Keeps the filter list and runs the callback after the list has changed, so the callback sees the
 * new state. Delete with a bad index and Assign from itself return without calling it.
 */
#include "crashreport/core/exceptions_filters.h"

namespace crashtrap {

void TCrashExceptionsFilters::changed()
{
    if (changed_)
        changed_();
}

void TCrashExceptionsFilters::Add(TCrashExceptionFilter filter)
{
    items_.push_back(std::move(filter));
    changed();
}

void TCrashExceptionsFilters::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    items_.erase(items_.begin() + index);
    changed();
}

void TCrashExceptionsFilters::Clear()
{
    items_.clear();
    // Clearing an empty list notifies as well.
    changed();
}

void TCrashExceptionsFilters::Assign(const TCrashExceptionsFilters &other)
{
    if (&other == this)
        return;
    items_ = other.items_;
    changed();
}

} // namespace crashtrap
