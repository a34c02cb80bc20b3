#pragma once

// TCrashModuleOptions: the crash-report options of one module (what is logged, how the dialog looks,
// how reports are sent, the message texts, the exception filters), stored as the binary record of
// options_record.h.
//
// Every setter stores its value and calls Changed: when no update is running (BeginUpdate/EndUpdate,
// which SetDefaults, Assign and LoadFromStream use around their whole run) and the options belong to
// this very executable, the changed notification runs. Setting ErrorsToSave to 0 stores 1.
// LoadFromStream of a damaged record throws EReadError and leaves the options as they were.
// Assign(nullptr) throws EConvertError. One object is used by one thread at a time.
//
// TCrashModuleOptionsEx, the class installation creates, publishes every change as a block (marker
// byte 1, then the record) named after its module, from which the reload notification reads it back;
// the program has one module, so the blocks live in this process. When it is the module's current
// options, switching the active flag or freeze detection starts or stops the freeze watchdog.

#include "crashreport/core/exceptions_filters.h"
#include "crashreport/core/options_record.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace crashtrap {

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCrashModuleOptions {
public:
    explicit TCrashModuleOptions(std::string moduleName);
    virtual ~TCrashModuleOptions() = default;
    TCrashModuleOptions(const TCrashModuleOptions &) = delete;
    TCrashModuleOptions &operator=(const TCrashModuleOptions &) = delete;

    virtual void SetActive(bool active);
    virtual void SetFreezeActivate(bool on);
    virtual void Assign(const TCrashModuleOptions *other);
    virtual void SetDefaults();
    virtual void SaveToStream(OptionsWriter &out) const;
    // Returns false when the file could not be written.
    virtual bool SaveToFile(const std::string &fileName) const;
    virtual void LoadFromStream(OptionsReader &in, int version = kOptionsRecordVersion);
    // Returns false when the file could not be read; a damaged record throws as LoadFromStream.
    virtual bool LoadFromFile(const std::string &fileName, int version = kOptionsRecordVersion);
    virtual void ChangedNotification() {}
    virtual void ReloadNotification() {}

    const TCrashOptionsRecord &Values() const { return record_; }
    // The setter of every record field: options.Set(&TCrashOptionsRecord::SmtpHost, "mail.example.org").
    template <class T, class V> void Set(T TCrashOptionsRecord::*field, V &&value)
    {
        record_.*field = std::forward<V>(value);
        if constexpr (std::is_same_v<T, std::int32_t>)
            if (field == &TCrashOptionsRecord::ErrorsToSave && record_.ErrorsToSave == 0)
                record_.ErrorsToSave = 1;
        Changed();
    }
    void SetMessageText(int index, std::string text);
    // Message text 0 to 157 with its %-variables expanded; empty out of range.
    std::string GetMessageText(int index) const;

    TCrashExceptionsFilters &Filters() { return filters_; }
    const TCrashExceptionsFilters &Filters() const { return filters_; }

    bool Active() const { return active_; }
    const std::string &ReproduceText() const { return reproduceText_; }
    void SetReproduceText(std::string text);
    const std::string &ModuleName() const { return moduleName_; }
    bool IsOwnModule() const { return ownModule_; }

    // The report log file's full name for a module file name (empty: the options' module); its folder
    // is created when missing.
    std::string LogFileName(const std::string &moduleFileName = {}) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

protected:
    void Changed();
    void storeActive(bool active) { active_ = active; }
    void storeFreeze(bool on) { record_.FreezeDetection = on ? 1 : 0; }

private:
    std::string moduleName_;
    bool ownModule_ = false;
    int updateCount_ = 0;
    TCrashOptionsRecord record_;
    TCrashExceptionsFilters filters_;
    bool active_ = true;
    std::string reproduceText_;
};

class TCrashModuleOptionsEx : public TCrashModuleOptions {
public:
    using TCrashModuleOptions::TCrashModuleOptions;
    ~TCrashModuleOptionsEx() override;

    // The options of the running module, whose switches drive the freeze watchdog.
    static void SetCurrent(TCrashModuleOptionsEx *options);
    static TCrashModuleOptionsEx *Current();
    // Called with true when the watchdog is to run, false when it is to stop.
    static void SetFreezeWatchdogSwitch(std::function<void(bool run)> watchdogSwitch);

    void SetActive(bool active) override;
    void SetFreezeActivate(bool on) override;
    void ChangedNotification() override;
    void ReloadNotification() override;

private:
    void switchWatchdog();
};

} // namespace crashtrap
