#pragma once

// The XML form of one stored report: a "Log" element (attribute Version, the report's tag) holding
// General, CallStack, Modules, Processes, Assembler, CPU and HoToReproduce elements, each rebuilt from
// the report's sections. Call-stack rows are grouped under ExceptionThread, RunningThread and
// CallingThread elements by their thread title rows. When `nameDecoding` is not empty, call-stack names
// stored Base64-encoded ("?..." units) are decoded. Pure function, any thread.

#include "crashreport/report/xml_item.h"

#include <string>
#include <string_view>

namespace crashtrap {

// Fills `log` (an element named "Log") from the report text.
void FillReportXml(TXMLItem &log, std::string_view report, const std::string &nameDecoding,
                   std::string_view reproduceTitle = "Request");

} // namespace crashtrap
