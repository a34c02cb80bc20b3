#pragma once

// The Bugzilla dialogue of THTTPSendReport (see http_send_report.h for the results).

#include "crashreport/delivery/http_send_report.h"

namespace crashtrap {

class THTTPBugzillaSendReport : public THTTPSendReport {
public:
    using THTTPSendReport::THTTPSendReport;
    uint8_t Send(const TTrackerReport &report) override;
};

} // namespace crashtrap
