#pragma once

// The system facts of a report's General part, read from Linux in the nearest meaning of each item:
// memory from /proc/meminfo, the disk of the executable's folder, the processor from /proc/cpuinfo,
// the X display, the graphics card from /sys/class/drm, the CUPS default printer, the language from
// the locale, the network from the interfaces, /proc/net/route and resolv.conf, privileges as
// capabilities. A fact that cannot be read stays empty. Any thread; reads files, never blocks long.

#include "crashreport/report/general_section.h"

#include <ctime>
#include <string>

namespace crashtrap {

// Fills the User, Computer, Operating System and Network items and the program's name, parameters,
// start date and up time; the exception's own items are the caller's.
void CollectSystemValues(TGeneralValues &values, std::time_t startTime, std::time_t exceptionTime);

// "NAME - ON" lines of the capabilities this process may hold (on when effective).
std::string CapabilityPrivileges();
// "10.000.002.015": every part padded to three digits.
std::string PaddedIPv4(const std::string &dotted);

} // namespace crashtrap
