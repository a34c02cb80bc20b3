/*
 * Assembles complete report texts from one function per section, so that a test can vary the ID,
 * the message and the steps while all else stays fixed. The general part and the request group go
 * through TLogItem, which numbers groups and items; the tables are literal text. The log file
 * tests compare against these texts down to single characters, in part by counted lengths, so a
 * change of a label, a width or a line break here has to be repeated there. Lines end in CR LF
 * throughout.
 */
#pragma once

// Report texts shaped as the report builder writes them, for the report log tests.

#include "crashreport/report/log_item.h"

#include <string>

namespace crashtrap::test {

// Numbers follow the order of the calls: Application is group 1 and Exception group 2, so the
// report's ID is item 2.7 and its Count 2.8. Inserting an item earlier would shift the numbers the
// tests ask for.
inline std::string generalPart(const std::string &id, const std::string &message)
{
    TLogItem items(1);
    items.AddGroup("Application");
    items.AddItem("Start Date", "Sat, 12 Dec 2026 14:00:00 +0000");
    items.AddItem("Name/Description", "Ferlio");
    items.AddItem("Version Number", "0.1.0.0");
    items.AddGroup("Exception");
    items.AddItem("Date", "Sat, 12 Dec 2026 14:05:00 +0000");
    // The false hides the item but its number is still used up: 2.2 is missing in the text and the
    // module name is 2.3.
    items.AddItem("Address", "0040A1B2", false);
    items.AddItem("Module Name", "Ferlio");
    items.AddItem("Module Version", "0.1.0.0");
    items.AddItem("Type", "EAccessViolation");
    items.AddItem("Message", message);
    items.AddItem("ID", id);
    items.AddItem("Count", "1");
    items.AddGroup("User");
    // The group's only item is hidden, which leaves Count as the last item on show.
    items.AddItem("ID", "root", false);
    // The added line break leaves an empty line before the next section.
    return "CrashTrap 7.0.0\r\n\r\n" + items.Text() + "\r\n";
}

// Numbering starts at 8, so the steps are item 8.1 whatever comes before.
inline std::string requestGroup(const std::string &steps)
{
    TLogItem items(8);
    items.AddGroup("Request");
    items.AddItem("Steps", steps);
    return items.Text() + "\r\n";
}

inline const char *callStackSection()
{
    return "Call Stack Information:\r\n"
           "-----------------------------------------------------------------------\r\n"
           "|Address |Module|Unit        |Class          |Procedure/Method|Line  |\r\n"
           "-----------------------------------------------------------------------\r\n"
           "|Exception Thread: ID=4242; Priority=Normal; [Main]                  |\r\n"
           "|--------------------------------------------------------------------|\r\n"
           "|0040A1B2|Ferlio|main.cpp    |TfrmMain       |nPlayClick      |120[3]|\r\n"
           "|0040A000|Ferlio|Main        |               |@main           |      |\r\n"
           "|--------------------------------------------------------------------|\r\n"
           "|                                                                    |\r\n"
           "|Running Thread: ID=4243; Priority=Low; Class=TUpdateThread          |\r\n"
           "|--------------------------------------------------------------------|\r\n"
           "|0040B000|Ferlio|update.cpp  |TUpdateThread  |Execute         |55[0] |\r\n"
           "|--------------------------------------------------------------------|\r\n"
           "|Calling Thread: ID=4242; Priority=Normal; Class=TMain; [Main]       |\r\n"
           "|--------------------------------------------------------------------|\r\n"
           "|0040C000|Ferlio|threads.cpp |TThreadsManager|Start           |10[2] |\r\n"
           "-----------------------------------------------------------------------\r\n"
           "\r\n";
}

// The second row leaves description and version empty, so a reader must keep empty cells in place
// or the later columns would shift.
inline const char *modulesSection()
{
    return "Modules Information:\r\n"
           "-----------------------------------------------------------------------------------\r\n"
           "|Handle  |Name     |Description|Version|Size   |Modified           |Path         |\r\n"
           "-----------------------------------------------------------------------------------\r\n"
           "|00400000|Ferlio   |Ferlio     |0.1.0.0|1048576|2026-12-01 10:00:00|/opt/ferlio  |\r\n"
           "|7F000000|libc.so.6|           |       |2000000|2026-01-01 00:00:00|/usr/lib     |\r\n"
           "-----------------------------------------------------------------------------------\r\n"
           "\r\n";
}

// One row with all eight columns filled, each turned into an attribute of the process in the
// expected XML.
inline const char *processesSection()
{
    return "Processes Information:\r\n"
           "--------------------------------------------------------------------\r\n"
           "|ID  |Name  |Description|Version|Memory|Priority|Threads|Path       |\r\n"
           "--------------------------------------------------------------------\r\n"
           "|4242|Ferlio|Ferlio     |0.1.0.0|52 MB |Normal  |5      |/opt/ferlio|\r\n"
           "--------------------------------------------------------------------\r\n"
           "\r\n";
}

// The lines starting with ";" have neither address nor command and become pure comments in XML.
// Below the registers, each line holds a stack entry and a row of the memory dump side by side, so
// it has to be split in two. Stack addresses go up by 4 and dump addresses by 16, and the last
// character of the first dump row is a "<" that XML must escape.
inline const char *assemblerAndCpu()
{
    return "Assembler Information:\r\n"
           "---------------------------------------------\r\n"
           "; main.TfrmMain.nPlayClick (Line=120 - Offset=3)\r\n"
           "; ----------------------------------------------\r\n"
           "0040A1B0  mov     eax, [ebp-$04]\r\n"
           "0040A1B2  mov     edx, [eax]       ; <-- EXCEPTION\r\n"
           "\r\n"
           "Registers:\r\n"
           "-----------------------------\r\n"
           "EAX: 00000000   EDI: 0012FF88\r\n"
           "EBX: 00401000   ESI: 00000001\r\n"
           "ECX: 0000000A   ESP: 0012FF00\r\n"
           "EDX: 00000000   EIP: 0040A1B2\r\n"
           "\r\n"
           "Stack:               Memory Dump:\r\n"
           "------------------   -----------------------------------------------------------------------"
           "----\r\n"
           "0012FF00: 00401000   0040A1B2:  8B 10 FF 52 08 C3 90 90 55 8B EC 83 C4 F8 53 3C "
           "...R....U.....S<\r\n"
           "0012FF04: 0012FF88   0040A1C2:  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
           "................\r\n";
}

// A complete report of this program's version.
inline std::string fullReport(const std::string &id = "1A2B",
                              const std::string &message = "Access violation.", const std::string &steps = "")
{
    // Empty steps leave out the whole request group, so such a report has no item 8.1.
    return generalPart(id, message) + (steps.empty() ? "" : requestGroup(steps)) + callStackSection() +
           modulesSection() + processesSection() + assemblerAndCpu();
}

// A report of version 5.1: no Processes and Assembler sections, Modules without Modified.
inline std::string version5Report()
{
    std::string general = generalPart("0F0F", "Old.");
    // Both version texts have five characters, and the first match is the one in the heading line.
    general.replace(general.find("7.0.0"), 5, "5.1.2");
    // The registers heading stands over nothing but dashes, so the section exists in the text yet
    // has no content to return.
    return general + callStackSection() +
           "Modules Information:\r\n"
           "-----------------------------------------------------------\r\n"
           "|Handle  |Name  |Description|Version|Size   |Path         |\r\n"
           "-----------------------------------------------------------\r\n"
           "|00400000|Ferlio|Ferlio     |0.1.0.0|1048576|/opt/ferlio  |\r\n"
           "-----------------------------------------------------------\r\n"
           "\r\n"
           "Registers:\r\n"
           "----------\r\n"
           "\r\n";
}

} // namespace crashtrap::test
