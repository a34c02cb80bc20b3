#pragma once

// The binary options record of one module, field by field in stream order, with the defaults that
// SetDefaults gives. WriteOptionsRecord writes the current version; ReadOptionsRecord reads the current
// version or an older one (the version comes from the module's configuration block). A truncated or
// damaged record throws EReadError. Pure functions, any thread.
//
// Message texts of records older than 6000: the Parts that knew them are lost, so such a record's
// texts are read in index order (without the ones the version is known to lack) until the record
// ends; the rest keep their built-in defaults.

#include "crashreport/core/exceptions_filters.h"
#include "crashreport/core/message_table.h"
#include "crashreport/core/options_stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

constexpr int kOptionsRecordVersion = 6101;
constexpr std::uint64_t kAllShowOptions = 0xFFFFFFFFFFFFull; // 48 bits
constexpr std::uint8_t kLogOptionComputerName = 0x08;

std::string DefaultHtmlLayout();

struct TCrashOptionsRecord {
    std::uint8_t LogSwitch = 0;
    std::uint8_t HandlingSwitch = 1;
    std::uint8_t LogOptions = 0x30;
    std::uint8_t AppendSwitch = 0;
    std::uint8_t SaveLogFile = 1;
    std::uint8_t ForegroundTab = 0;
    std::uint8_t FreezeDetection = 0;
    std::int32_t FreezeTimeout = 60; // seconds
    std::string SmtpSender = "crashtrap@localhost";
    std::string SmtpHost;
    std::uint16_t SmtpPort = 25;
    std::string SmtpUser;
    std::string SmtpPassword;
    std::uint8_t TerminateOperation = 2;
    std::int32_t ErrorsToSave = 32;
    std::int32_t ErrorsBeforeTerminate = 3;
    std::string EmailAddresses;
    std::string EmailSubject;
    std::uint8_t EmailSendMode = 0;
    std::uint64_t ShowOptions = kAllShowOptions;
    std::string OutputPath;
    std::uint8_t WebSendMode = 0;
    std::string WebLocation;
    std::string WebUser;
    std::string WebPassword;
    std::int32_t WebPort = 0;
    std::string AttachedFiles;
    std::uint16_t SendOptions = 0x51;
    std::uint16_t DialogOptions = 0x18F;
    std::int32_t AutoCloseSeconds = 0;
    std::string SupportLocation;
    std::string HtmlLayout = DefaultHtmlLayout();
    std::uint8_t CallStackOptions = 0x0F;
    std::uint16_t BehaviourOptions = 0x58;
    std::uint8_t LeakOptions = 0x1E;
    std::uint8_t AutoCrashOperation = 2;
    std::int32_t AutoCrashCount = 10;
    std::int32_t AutoCrashMinutes = 1;
    std::uint8_t BuildOptions = 1;
    std::uint8_t DialogType = 2;
    std::string ProxyLocation;
    std::string ProxyUser;
    std::string ProxyPassword;
    std::uint16_t ProxyPort = 8080;
    std::string TrackerUser;
    std::string TrackerPassword;
    std::string TrackerAssignTo;
    std::string TrackerProject;
    std::string TrackerCategory;
    std::string TrackerTrialId;
    std::string ZipPassword;
    std::vector<TCrashExceptionFilter> Filters;
    std::string EmailMessage;
    std::array<std::string, kMessageCount> MessageTexts = defaultTexts();
    std::string TextsLanguage = "English";

    bool operator==(const TCrashOptionsRecord &) const = default;

private:
    static std::array<std::string, kMessageCount> defaultTexts();
};

void WriteOptionsRecord(OptionsWriter &out, const TCrashOptionsRecord &record);
TCrashOptionsRecord ReadOptionsRecord(OptionsReader &in, int version);

} // namespace crashtrap
