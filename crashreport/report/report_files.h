#pragma once

// The names of a report's files, and the names they are delivered under (computer name and report time
// inserted before the extension when the send options ask for them).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace crashtrap {

namespace send_option {
constexpr unsigned kXml = 1u << 3;
constexpr unsigned kScreenshot = 1u << 4;
constexpr unsigned kLastHtmlPage = 1u << 6;
constexpr unsigned kNameWithTime = 1u << 8;
constexpr unsigned kNameWithComputer = 1u << 9;
} // namespace send_option

struct TReportFileNames {
    std::string Report;
    std::string Screenshot;
    std::string Zip;
    std::string MemoryDump;
    std::string LastHtmlPage;
    std::string Xml;
};

// All names lie in `folder` (a private folder, never a shared one such as /tmp itself); the report file
// name loses any folder it carries.
TReportFileNames ReportFileNames(std::string_view folder, std::string_view reportFileName,
                                 std::uint32_t processId, std::uintptr_t moduleHandle);

// The files that go with a report: the text report always, the others as the send options and the user
// (screenshot check box) and the capture (a web page seen) allow.
std::vector<std::string> ReportAttachments(const TReportFileNames &names, unsigned sendOptions,
                                           bool keepScreenshot, bool pageCaptured);

// "name__computer__yyyymmddhhnnss.ext": the computer with send option bit 9, the time (last) with bit 8.
std::string DeliveredFileName(std::string_view fileName, unsigned sendOptions, std::string_view computerName,
                              const std::tm &reportTime);

} // namespace crashtrap
