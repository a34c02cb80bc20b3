#include "crashreport/report/report_tables.h"

#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/modules/crash_processes_list.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace crashtrap {

namespace {

using Row = std::vector<std::string>;

std::string padded(const std::string &value, std::size_t width)
{
    return value.size() >= width ? value : value + std::string(width - value.size(), ' ');
}

std::vector<std::size_t> columnWidths(const Row &titles, const std::vector<Row> &rows,
                                      std::size_t firstMinimum)
{
    std::vector<std::size_t> widths(titles.size());
    for (std::size_t c = 0; c < titles.size(); ++c)
        widths[c] = titles[c].size();
    widths[0] = std::max(widths[0], firstMinimum);
    for (const Row &row : rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    return widths;
}

std::size_t sum(const std::vector<std::size_t> &widths)
{
    std::size_t total = 0;
    for (std::size_t w : widths)
        total += w;
    return total;
}

std::string rowText(const Row &row, const std::vector<std::size_t> &widths)
{
    std::string out = "|";
    for (std::size_t c = 0; c < widths.size(); ++c)
        out += padded(c < row.size() ? row[c] : std::string(), widths[c]) + "|";
    return out + "\r\n";
}

// "Title:" CR LF dashes CR LF CR LF: the form of a section whose table is switched off.
std::string headerOnly(const std::string &title)
{
    return title + ":\r\n" + std::string(title.size() + 1, '-') + "\r\n\r\n";
}

std::string table(const std::string &title, const Row &titles, const std::vector<Row> &rows)
{
    const std::vector<std::size_t> widths = columnWidths(titles, rows, 8);
    const std::string dashes(sum(widths) + widths.size() + 1, '-');
    std::string out;
    out.reserve((rows.size() + 6) * (dashes.size() + 2));
    out += title + ":\r\n" + dashes + "\r\n" + rowText(titles, widths) + dashes + "\r\n";
    for (const Row &row : rows)
        out += rowText(row, widths);
    return out + dashes + "\r\n\r\n";
}

// "|" and line breaks would break the table.
std::string cell(std::string value)
{
    for (char &c : value)
        if (c == '\r' || c == '\n' || c == '|')
            c = '?';
    return value;
}

std::string baseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A Delphi date-time (days since 1899-12-30, local time) as "yyyy-mm-dd hh:nn:ss".
std::string delphiTime(double value)
{
    if (value <= 0)
        return {};
    const long long seconds = std::llround((value - 25569.0) * 86400.0);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    gmtime_r(&t, &tm); // the value is local time already
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

} // namespace

std::string HexAddress(std::uint64_t value, int digits)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::string PriorityClassName(std::uint32_t priorityClass)
{
    switch (priorityClass) {
    case 32:
        return "Normal";
    case 64:
        return "Low";
    case 128:
        return "High";
    case 256:
        return "Real-Time";
    case 0x4000:
        return "Below-Normal";
    case 0x8000:
        return "Above-Normal";
    default:
        return {};
    }
}

std::string ThreadTitle(const TCrashStackEntry &entry, const TThreadInfoFn &threads,
                        const TMessageTextFn &text)
{
    if (entry.leak) {
        const std::string type = entry.leakType == "Data" ? text(106) : entry.leakType;
        return text(105) + ": " + text(107) + "=" + type + "; " + text(108) + "=" +
               std::to_string(entry.leakTotalSize) + "; " + text(109) + "=" + std::to_string(entry.leakCount);
    }
    const TThreadTitleInfo info = threads ? threads(entry.threadId) : TThreadTitleInfo {};
    const int role = entry.threadFlag == 0 ? 101 : entry.exceptionEntry ? 99 : 100;
    std::string title = text(role) + ": " + text(102) + "=" + std::to_string(entry.threadId) + "; " +
                        text(103) + "=" + (info.Known && !info.Priority.empty() ? info.Priority : "??");
    if (!info.ClassName.empty())
        title += "; " + text(104) + "=" + info.ClassName;
    if (info.Main)
        title += "; [" + text(98) + "]";
    if (!info.Name.empty())
        title += " (" + info.Name + ")";
    return title;
}

std::string CallStackToText(const TCrashStackList &list, std::uint32_t kinds, const TThreadInfoFn &threads,
                            const TMessageTextFn &text)
{
    std::vector<const TCrashStackEntry *> shown;
    for (const TCrashStackEntry &e : list)
        if ((kinds >> e.kind) & 1)
            shown.push_back(&e);

    const Row titles = {text(92), text(93), text(94), text(95), text(96), text(97)};
    std::vector<Row> rows;
    rows.reserve(shown.size());
    for (const TCrashStackEntry *e : shown)
        rows.push_back({HexAddress(e->address), e->kind == 0 ? std::string() : baseName(e->moduleFileName),
                        e->unitName, e->className, e->procedureName,
                        e->line == 0 ? std::string()
                                     : std::to_string(e->line) + "[" + std::to_string(e->lineOffset) + "]"});
    const std::vector<std::size_t> widths = columnWidths(titles, rows, 8);
    const std::size_t inner = sum(widths) + 5;
    const std::string dashes(sum(widths) + 7, '-');
    const std::string separator = "|" + std::string(inner, '-') + "|\r\n";

    std::string out;
    out.reserve((rows.size() * 2 + 8) * (dashes.size() + 2));
    out += text(8) + ":\r\n" + dashes + "\r\n" + rowText(titles, widths) + dashes + "\r\n";
    const TCrashStackEntry *previous = nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TCrashStackEntry *e = shown[i];
        // Every leak of a leak report heads its own block, though all come from one thread.
        const bool starts = !previous || e->threadId != previous->threadId ||
                            e->threadFlag != previous->threadFlag || e->exceptionEntry || e->leak;
        if (starts) {
            if (previous) {
                out += separator;
                if (e->threadFlag)
                    out += "|" + std::string(inner, ' ') + "|\r\n";
            }
            out += "|" + padded(cell(ThreadTitle(*e, threads, text)), inner) + "|\r\n" + separator;
        }
        out += rowText(rows[i], widths);
        previous = e;
    }
    return out + dashes + "\r\n\r\n";
}

std::string ModulesToText(const std::vector<const TCrashModuleInfo *> &modules, bool full,
                          const TMessageTextFn &text)
{
    if (!full)
        return headerOnly(text(10));
    const Row titles = {text(126), text(127), text(128), text(129), text(130), text(131), text(132)};
    std::vector<Row> rows;
    for (const TCrashModuleInfo *m : modules)
        rows.push_back({HexAddress(m->handle), cell(baseName(m->fileName)), cell(m->description),
                        cell(m->version), std::to_string(m->size), delphiTime(m->modificationTime),
                        cell(folderOf(m->fileName))});
    return table(text(10), titles, rows);
}

std::string ProcessesToText(const std::vector<TCrashProcessInfo> &processes, bool full,
                            const TMessageTextFn &text)
{
    if (!full)
        return headerOnly(text(12));
    const Row titles = {text(133), text(134), text(135), text(136),
                        text(137), text(138), text(139), text(140)};
    std::vector<Row> rows;
    rows.reserve(processes.size());
    for (const TCrashProcessInfo &p : processes)
        rows.push_back({std::to_string(p.processId), cell(baseName(p.path)), cell(p.description),
                        cell(p.version), std::to_string(p.memory), PriorityClassName(p.priorityClass),
                        p.threads == 0 ? std::string("??") : std::to_string(p.threads),
                        cell(folderOf(p.path))});
    return table(text(12), titles, rows);
}

} // namespace crashtrap
