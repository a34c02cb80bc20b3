/*
 * Turns an options record into a byte stream and back. The stream carries no field names and no
 * version number, so the order of calls is the format, and WriteOptionsRecord and the newest
 * branches of ReadOptionsRecord have to change together. Reading starts from a record full of
 * defaults and overwrites what the given version holds, converting older encodings as it goes;
 * helpers do this for filters, message texts and show options. A read past the end throws out of
 * the whole function, so the caller never receives a half-filled record.
 */
#include "crashreport/core/options_record.h"

namespace crashtrap {

namespace {

void setBit(std::uint16_t &value, std::uint16_t bit, bool on)
{
    // The operators work on int, so the cast brings the result back to 16 bits: 0x51 with bit 0x04
    // on gives 0x55.
    value = static_cast<std::uint16_t>(on ? value | bit : value & ~bit);
}

void readFilters(OptionsReader &in, int version, TCrashOptionsRecord &r)
{
    const std::int32_t count = in.i32();
    // A count that is too large needs no check of its own, because the reader throws when the data
    // runs out.
    if (count < 0)
        throw EReadError();
    r.Filters.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        TCrashExceptionFilter f;
        f.Kind = version >= 6000 ? in.u8() : 1;
        f.ExceptionClass = in.text();
        f.Message = in.text();
        if (version >= 6000) {
            f.Handler = in.u8();
            f.DialogChoice = in.u8();
            f.ExceptionType = in.u8();
            f.Action = in.u8();
        } else {
            // Older records hold just the two texts, so the other fields get fixed values; a
            // filter with a message gets DialogChoice 2, one without gets 0.
            f.Handler = 2;
            f.DialogChoice = f.Message.empty() ? 0 : 2;
            f.ExceptionType = 0;
            f.Action = 0;
        }
        r.Filters.push_back(std::move(f));
    }
}

void readMessageTexts(OptionsReader &in, int version, TCrashOptionsRecord &r)
{
    if (version >= 6000) {
        for (std::string &text : r.MessageTexts)
            text = in.text();
        return;
    }
    for (int i = 0; i < kMessageCount && !in.atEnd(); ++i) {
        // Version 420 lacks text 19 but has 20, and earlier ones lack both; a skipped slot
        // consumes nothing and keeps its default.
        if ((i == 19 && version <= 420) || (i == 20 && version < 420))
            continue;
        // The extra text sits before slot 68 and has to be consumed, or the later texts would
        // shift by one.
        if (i == 68)
            in.text(); // a text that is no longer used
        // Tested again because the dropped text may have been the last one.
        if (!in.atEnd())
            r.MessageTexts[static_cast<std::size_t>(i)] = in.text();
    }
}

void readShowOptions(OptionsReader &in, int version, TCrashOptionsRecord &r)
{
    if (version >= 500) {
        r.ShowOptions = in.u48();
        return;
    }
    in.skip(4);
    const std::string bits = in.text();
    // Character i stands for bit i: "101" sets bits 0 and 2 and clears bit 1, while bits past the
    // end of the string keep their default.
    for (std::size_t i = 0; i < bits.size() && i < 48; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        r.ShowOptions = bits[i] == '1' ? r.ShowOptions | bit : r.ShowOptions & ~bit;
    }
}

} // namespace

std::string DefaultHtmlLayout()
{
    return "<html>\r\n"
           "  <head>\r\n"
           "  </head>\r\n"
           "  <body TopMargin=10 LeftMargin=10>\r\n"
           "    <table width=\"100%\" border=0>\r\n"
           "      <tr>\r\n"
           "        <td nowrap>\r\n"
           "          <font face=\"Lucida Console, Courier\" size=2>\r\n"
           "            <%HTML_TAG%>\r\n"
           "          </font>\r\n"
           "        </td>\r\n"
           "      </tr>\r\n"
           "    </table>\r\n"
           "  </body>\r\n"
           "</html>\r\n";
}

std::array<std::string, kMessageCount> TCrashOptionsRecord::defaultTexts()
{
    std::array<std::string, kMessageCount> texts;
    for (int i = 0; i < kMessageCount; ++i)
        texts[static_cast<std::size_t>(i)] = std::string(DefaultMessageText(i));
    return texts;
}

void WriteOptionsRecord(OptionsWriter &out, const TCrashOptionsRecord &r)
{
    out.u8(r.LogSwitch);
    out.u8(r.HandlingSwitch);
    out.u8(r.LogOptions);
    out.u8(r.AppendSwitch);
    out.u8(r.SaveLogFile);
    out.u8(r.ForegroundTab);
    out.u8(r.FreezeDetection);
    out.i32(r.FreezeTimeout);
    out.text(r.SmtpSender);
    out.text(r.SmtpHost);
    out.u16(r.SmtpPort);
    out.text(r.SmtpUser);
    out.text(r.SmtpPassword);
    out.u8(r.TerminateOperation);
    out.i32(r.ErrorsToSave);
    out.i32(r.ErrorsBeforeTerminate);
    out.text(r.EmailAddresses);
    out.text(r.EmailSubject);
    out.u8(r.EmailSendMode);
    out.u48(r.ShowOptions);
    out.text(r.OutputPath);
    out.u8(r.WebSendMode);
    out.text(r.WebLocation);
    out.text(r.WebUser);
    out.text(r.WebPassword);
    out.i32(r.WebPort);
    out.text(r.AttachedFiles);
    out.u16(r.SendOptions);
    out.u16(r.DialogOptions);
    out.i32(r.AutoCloseSeconds);
    out.text(r.SupportLocation);
    out.text(r.HtmlLayout);
    out.u8(r.CallStackOptions);
    out.u16(r.BehaviourOptions);
    out.u8(r.LeakOptions);
    out.u8(r.AutoCrashOperation);
    out.i32(r.AutoCrashCount);
    out.i32(r.AutoCrashMinutes);
    out.u8(r.BuildOptions);
    out.u8(r.DialogType);
    out.text(r.ProxyLocation);
    out.text(r.ProxyUser);
    out.text(r.ProxyPassword);
    out.u16(r.ProxyPort);
    for (const std::string *t : {&r.TrackerUser, &r.TrackerPassword, &r.TrackerAssignTo, &r.TrackerProject,
                                 &r.TrackerCategory, &r.TrackerTrialId, &r.ZipPassword})
        out.text(*t);
    // The number of filters varies, so their count goes first; the message texts below have none,
    // as there are exactly kMessageCount of them.
    out.i32(static_cast<std::int32_t>(r.Filters.size()));
    for (const TCrashExceptionFilter &f : r.Filters) {
        out.u8(f.Kind);
        out.text(f.ExceptionClass);
        out.text(f.Message);
        out.u8(f.Handler);
        out.u8(f.DialogChoice);
        out.u8(f.ExceptionType);
        out.u8(f.Action);
    }
    out.text(r.EmailMessage);
    for (const std::string &text : r.MessageTexts)
        out.text(text);
    out.text(r.TextsLanguage);
}

TCrashOptionsRecord ReadOptionsRecord(OptionsReader &in, int v)
{
    TCrashOptionsRecord r;
    r.LogSwitch = in.u8();
    r.HandlingSwitch = in.u8();
    r.LogOptions = in.u8();
    if (v < 500) {
        std::uint8_t dialog = in.u8();
        // Before 450 the byte had the opposite sense: a stored 1 becomes 0 and selects DialogType
        // 0, while a stored 0 leaves the default 2.
        if (v < 450)
            dialog = dialog == 0 ? 1 : 0;
        if (dialog == 0)
            r.DialogType = 0;
    }
    r.AppendSwitch = in.u8();
    if (v >= 450 && v <= 499)
        for (std::uint16_t bit : {0x04, 0x10, 0x01})
            setBit(r.SendOptions, bit, in.u8() != 0);
    if (v > 400) {
        r.SaveLogFile = in.u8();
        r.ForegroundTab = in.u8();
        if (v < 6000 && r.ForegroundTab == 3)
            r.ForegroundTab = 5;
    }
    if (v >= 403 && v <= 499)
        setBit(r.DialogOptions, 0x40, in.u8() != 0);
    if (v >= 420) {
        r.FreezeDetection = in.u8();
        r.FreezeTimeout = in.i32();
        // These versions stored milliseconds, so 60000 becomes 60.
        if (v < 422)
            r.FreezeTimeout /= 1000;
        if (v < 6000)
            if (std::string frozen = in.text(); !frozen.empty())
                r.MessageTexts[156] = frozen;
    }
    if (v >= 450)
        r.SmtpSender = in.text();
    r.SmtpHost = in.text();
    if (v >= 450)
        r.SmtpPort = in.u16();
    if (v > 420) {
        r.SmtpUser = in.text();
        r.SmtpPassword = in.text();
        r.TerminateOperation = in.u8();
    }
    // The byte exists only in records before 6000, and the && keeps newer ones from consuming it.
    // Zero overrides the operation read above; other values leave it alone.
    if (v < 6000 && in.u8() == 0)
        r.TerminateOperation = 0;
    r.ErrorsToSave = in.i32();
    if (r.ErrorsToSave == 0)
        r.ErrorsToSave = 1;
    r.ErrorsBeforeTerminate = in.i32();
    r.EmailAddresses = in.text();
    r.EmailSubject = in.text();
    r.EmailSendMode = in.u8();
    // A nonzero value in such a record becomes 1 without an SmtpHost and 2 with one, so the host
    // has to be read first.
    if (v < 450 && r.EmailSendMode != 0)
        r.EmailSendMode = r.SmtpHost.empty() ? 1 : 2;
    readShowOptions(in, v, r);
    r.OutputPath = in.text();
    if (v >= 500) {
        r.WebSendMode = in.u8();
        r.WebLocation = in.text();
        r.WebUser = in.text();
        r.WebPassword = in.text();
        r.WebPort = in.i32();
        r.AttachedFiles = in.text();
        r.SendOptions = in.u16();
        if (v < 6000)
            setBit(r.SendOptions, 0x200, false);
        // The field grew from one byte to two at 6000; reading the wrong width would shift
        // everything after it.
        r.DialogOptions = v < 6000 ? in.u8() : in.u16();
        r.AutoCloseSeconds = in.i32();
        r.SupportLocation = in.text();
        r.HtmlLayout = in.text();
        r.CallStackOptions = in.u8();
        if (v < 6000)
            r.CallStackOptions |= 0x10;
        // LeakOptions is not in the older records and keeps its default 0x1E.
        if (v < 6000) {
            r.BehaviourOptions = in.u8();
        } else {
            r.BehaviourOptions = in.u16();
            r.LeakOptions = in.u8();
        }
        r.AutoCrashOperation = in.u8();
        r.AutoCrashCount = in.i32();
        r.AutoCrashMinutes = in.i32();
    }
    if (v >= 6000) {
        r.BuildOptions = in.u8();
        r.DialogType = in.u8();
        r.ProxyLocation = in.text();
        r.ProxyUser = in.text();
        r.ProxyPassword = in.text();
        r.ProxyPort = in.u16();
        for (std::string *t : {&r.TrackerUser, &r.TrackerPassword, &r.TrackerAssignTo, &r.TrackerProject,
                               &r.TrackerCategory, &r.TrackerTrialId, &r.ZipPassword})
            *t = in.text();
    }
    readFilters(in, v, r);
    r.EmailMessage = in.text();
    // The texts come after the other fields because, before 6000, they are read until the data
    // ends.
    readMessageTexts(in, v, r);
    if (v >= 6000)
        r.TextsLanguage = in.text();
    return r;
}

} // namespace crashtrap
