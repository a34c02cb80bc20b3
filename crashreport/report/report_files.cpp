#include "crashreport/report/report_files.h"

#include <cinttypes>
#include <cstdio>

namespace crashtrap {

namespace {

std::string baseName(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The position of the extension's dot in a bare name; npos when it has none (a leading dot is no extension).
std::size_t extensionDot(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

std::string withExtension(std::string_view name, std::string_view extension)
{
    return std::string(name.substr(0, extensionDot(name))) + std::string(extension);
}

std::string join(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string path(folder);
    if (path.back() != '/')
        path += '/';
    return path + std::string(name);
}

} // namespace

TReportFileNames ReportFileNames(std::string_view folder, std::string_view reportFileName,
                                 std::uint32_t processId, std::uintptr_t moduleHandle)
{
    const std::string report = baseName(reportFileName);
    // Module handles are 64-bit here: 16 digits, so two modules never share a dump name.
    char dump[48];
    std::snprintf(dump, sizeof dump, "%08" PRIX32 "%016" PRIXPTR ".bin", processId, moduleHandle);
    TReportFileNames names;
    names.Report = join(folder, report);
    names.Screenshot = join(folder, "Screenshot.png");
    names.Zip = join(folder, "BugReport.zip");
    names.MemoryDump = join(folder, dump);
    names.LastHtmlPage = join(folder, "LastHTMLPage.html");
    names.Xml = join(folder, withExtension(report, ".xml"));
    return names;
}

std::vector<std::string> ReportAttachments(const TReportFileNames &names, unsigned sendOptions,
                                           bool keepScreenshot, bool pageCaptured)
{
    std::vector<std::string> files {names.Report};
    if ((sendOptions & send_option::kScreenshot) && keepScreenshot)
        files.push_back(names.Screenshot);
    if ((sendOptions & send_option::kLastHtmlPage) && pageCaptured)
        files.push_back(names.LastHtmlPage);
    if (sendOptions & send_option::kXml)
        files.push_back(names.Xml);
    return files;
}

std::string DeliveredFileName(std::string_view fileName, unsigned sendOptions, std::string_view computerName,
                              const std::tm &reportTime)
{
    const auto slash = fileName.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = extensionDot(fileName.substr(nameStart));
    const std::size_t split = dot == std::string_view::npos ? fileName.size() : nameStart + dot;
    std::string inserted;
    if (sendOptions & send_option::kNameWithComputer)
        inserted += "__" + std::string(computerName);
    if (sendOptions & send_option::kNameWithTime) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", reportTime.tm_year + 1900,
                      reportTime.tm_mon + 1, reportTime.tm_mday, reportTime.tm_hour, reportTime.tm_min,
                      reportTime.tm_sec);
        inserted += "__" + std::string(stamp);
    }
    return std::string(fileName.substr(0, split)) + inserted + std::string(fileName.substr(split));
}

} // namespace crashtrap
