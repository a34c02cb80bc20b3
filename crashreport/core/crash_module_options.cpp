/*
 * Holds one module's options and carries changes to and from the shared blocks. Changes meet in
 * Changed, which decides whether ChangedNotification runs; in the Ex class that writes the block
 * which ReloadNotification later loads. The filters live in filters_ and join the record only
 * while it is being saved. Neither lock is held while options are loaded or the watchdog switch is
 * called, because both can lead back into code that locks.
 */
#include "crashreport/core/crash_module_options.h"

#include "crashreport/core/file_replace.h"
#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/variables.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace crashtrap {

namespace {

bool namesThisExecutable(const std::string &name)
{
    if (name.empty())
        return false;
    char self[PATH_MAX], other[PATH_MAX];
    if (!::realpath("/proc/self/exe", self))
        return false;
    // A bare name is compared with the last part of the resolved path: for /opt/app/tool, "tool"
    // matches, but the name of a symbolic link to it does not. A name with a slash is resolved
    // first, so there a link does match.
    if (name.find('/') == std::string::npos) {
        const std::string title(self);
        return title.substr(title.rfind('/') + 1) == name;
    }
    return ::realpath(name.c_str(), other) && std::string(self) == other;
}

// The blocks in which options publish their changes, by module name. Never destroyed: the leak
// report at the very end of the process still loads the options of the modules it names.
std::mutex blocksLock;
std::map<std::string, std::string> &sharedBlocks()
{
    static NeverDestroyed<std::map<std::string, std::string>> blocks;
    return blocks.get();
}

std::mutex currentLock;
TCrashModuleOptionsEx *currentOptions = nullptr;
// Built on first use: the switch is set while the program's statics are still being built. Never
// destroyed: the reporter switches it off after the statics are gone.
std::function<void(bool)> &watchdogSwitch()
{
    static NeverDestroyed<std::function<void(bool)>> kept;
    return kept.get();
}

} // namespace

// ownModule_ is worked out from moduleName_, so moduleName_ must stay declared first. The filters'
// callback keeps this, which stays valid because the object cannot be copied.
TCrashModuleOptions::TCrashModuleOptions(std::string moduleName)
    : moduleName_(std::move(moduleName)), ownModule_(namesThisExecutable(moduleName_)),
      filters_([this] { Changed(); })
{
    // During construction the virtual calls stop at this class, so a new Ex object does not
    // publish its defaults.
    SetDefaults();
}

void TCrashModuleOptions::Changed()
{
    if (updateCount_ == 0 && ownModule_)
        ChangedNotification();
}

void TCrashModuleOptions::EndUpdate()
{
    // Updates nest: with a count of 2, the first call leaves 1 and stays silent, the second
    // reaches 0 and notifies once. A call without a matching BeginUpdate is ignored.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TCrashModuleOptions::SetActive(bool active)
{
    active_ = active;
    Changed();
}

void TCrashModuleOptions::SetFreezeActivate(bool on)
{
    storeFreeze(on);
    Changed();
}

void TCrashModuleOptions::SetMessageText(int index, std::string text)
{
    if (index < 0 || index >= kMessageCount)
        return;
    record_.MessageTexts[static_cast<std::size_t>(index)] = std::move(text);
    Changed();
}

std::string TCrashModuleOptions::GetMessageText(int index) const
{
    if (index < 0 || index >= kMessageCount)
        return {};
    // Variables are expanded at each reading; the stored text keeps them, so they are also saved
    // unexpanded.
    return ExpandVariables(record_.MessageTexts[static_cast<std::size_t>(index)]);
}

void TCrashModuleOptions::SetReproduceText(std::string text)
{
    reproduceText_ = std::move(text);
    Changed();
}

void TCrashModuleOptions::SetDefaults()
{
    // filters_.Clear calls Changed by itself; the open update holds that back until the record and
    // the filters are both reset. The active flag and the reproduce text are not touched.
    BeginUpdate();
    record_ = TCrashOptionsRecord {};
    filters_.Clear();
    EndUpdate();
}

void TCrashModuleOptions::Assign(const TCrashModuleOptions *other)
{
    if (!other)
        throw EConvertError("Impossible to assign nil as TCrashModuleOptions.");
    if (other == this)
        return;
    BeginUpdate();
    record_ = other->record_;
    filters_.Assign(other->filters_);
    active_ = other->active_;
    reproduceText_ = other->reproduceText_;
    EndUpdate();
}

void TCrashModuleOptions::SaveToStream(OptionsWriter &out) const
{
    // Works on a copy because the method is const and the filters are kept outside record_. The
    // active flag and the reproduce text are not passed to the writer.
    TCrashOptionsRecord record = record_;
    record.Filters = filters_.Items();
    WriteOptionsRecord(out, record);
}

bool TCrashModuleOptions::SaveToFile(const std::string &fileName) const
{
    OptionsWriter out;
    SaveToStream(out);
    return WriteFileReplacing(fileName, out.data());
}

void TCrashModuleOptions::LoadFromStream(OptionsReader &in, int version)
{
    TCrashOptionsRecord loaded = ReadOptionsRecord(in, version); // throws before anything changes
    BeginUpdate();
    filters_.Clear();
    for (TCrashExceptionFilter &filter : loaded.Filters)
        filters_.Add(std::move(filter));
    // The filters have moved to filters_, so the record is stored without a second list that could
    // go stale.
    loaded.Filters.clear();
    record_ = std::move(loaded);
    EndUpdate();
}

bool TCrashModuleOptions::LoadFromFile(const std::string &fileName, int version)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream data;
    data << file.rdbuf();
    const std::string bytes = data.str();
    OptionsReader in(bytes);
    LoadFromStream(in, version);
    return true;
}

TCrashModuleOptionsEx::~TCrashModuleOptionsEx()
{
    std::lock_guard lock(currentLock);
    // Current hands out a plain pointer, so it must not keep naming a destroyed object. Other
    // options being current are left alone.
    if (currentOptions == this)
        currentOptions = nullptr;
}

void TCrashModuleOptionsEx::SetCurrent(TCrashModuleOptionsEx *options)
{
    std::lock_guard lock(currentLock);
    currentOptions = options;
}

TCrashModuleOptionsEx *TCrashModuleOptionsEx::Current()
{
    std::lock_guard lock(currentLock);
    return currentOptions;
}

void TCrashModuleOptionsEx::SetFreezeWatchdogSwitch(std::function<void(bool run)> newSwitch)
{
    std::lock_guard lock(currentLock);
    watchdogSwitch() = std::move(newSwitch);
}

void TCrashModuleOptionsEx::switchWatchdog()
{
    // The function is copied under the lock and called after its release: the mutex is not
    // recursive, so a switch that called Current would otherwise deadlock. Turning freeze
    // detection on while the options are inactive passes false.
    std::function<void(bool)> toCall;
    {
        std::lock_guard lock(currentLock);
        toCall = watchdogSwitch();
    }
    if (toCall)
        toCall(Active() && Values().FreezeDetection != 0);
}

void TCrashModuleOptionsEx::SetActive(bool active)
{
    // The comparison has to come before the base call, which stores the new value and would make
    // both sides equal. Setting the same value again still notifies but leaves the watchdog alone.
    const bool switchesWatchdog = Current() == this && active != Active();
    TCrashModuleOptions::SetActive(active);
    if (switchesWatchdog)
        switchWatchdog();
}

void TCrashModuleOptionsEx::SetFreezeActivate(bool on)
{
    const bool switchesWatchdog = Current() == this && on != (Values().FreezeDetection != 0);
    TCrashModuleOptions::SetFreezeActivate(on);
    if (switchesWatchdog)
        switchWatchdog();
}

void TCrashModuleOptionsEx::ChangedNotification()
{
    OptionsWriter out;
    out.u8(1);
    SaveToStream(out);
    // The record is already serialised here, so the lock covers only the replacement of the
    // module's earlier block.
    std::lock_guard lock(blocksLock);
    sharedBlocks()[ModuleName()] = out.data();
}

void TCrashModuleOptionsEx::ReloadNotification()
{
    std::string block;
    {
        std::lock_guard lock(blocksLock);
        const auto found = sharedBlocks().find(ModuleName());
        if (found == sharedBlocks().end())
            return;
        // The block is copied so that loading runs unlocked: for the own module, LoadFromStream
        // ends in ChangedNotification, which takes blocksLock again.
        block = found->second;
    }
    // An empty block or a marker byte of 0 leaves the options as they are.
    if (block.empty() || block[0] == 0)
        return;
    OptionsReader in(std::string_view(block).substr(1));
    LoadFromStream(in);
}

} // namespace crashtrap
