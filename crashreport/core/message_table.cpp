/*
 * Holds the reporter's default wording as constant arrays of string views, so reading it takes no
 * lock and allocates nothing. The position of a text is its identity: DefaultMessageText turns an
 * index into a message, and a new options record copies the messages slot by slot. Stored records
 * also list their texts in this order without writing an index, so an entry moved here would put
 * their texts in the wrong slots. The message array stays private and is reached through the
 * range-checked function, while the two name arrays are exported as they are.
 */
#include "crashreport/core/message_table.h"

namespace crashtrap {

namespace {

// Indexes run through the groups without a gap: captions take 0 to 2, the detailed dialog 3 to 25,
// the classic dialog 26 to 36, the report labels 37 to 91, and the last entry is 157. Equal words
// in different groups are separate entries, such as "&OK" at 17 and 125, so each can be replaced
// alone and a search by text would not tell them apart. ReadOptionsRecord relies on 156 being the
// frozen-application text, and readMessageTexts treats 19, 20 and 68 specially. Too many
// initializers fail to compile, but too few leave empty views at the end without an error.
constexpr std::array<std::string_view, kMessageCount> kMessages = {
    // Message captions
    "Information.", "Question.", "Error.",
    // Detailed exception dialog
    "Error occurred",
    "An error has occurred during program execution.\r\nPlease read the following information for further "
    "details.",
    "General", "General Information", "Call Stack", "Call Stack Information", "Modules",
    "Modules Information", "Processes", "Processes Information", "Assembler", "Assembler Information", "CPU",
    "CPU Information", "&OK", "&Terminate", "&Restart", "&Details", "&Help", "&Send this error via Internet",
    "&Attach a Screenshot image", "&Copy to Clipboard", "Go to the Support Page",
    // Classic exception dialog
    "The application has encountered a problem. We are sorry for the inconvenience.", "Restart application.",
    "Terminate application.", "Please tell us about this problem.",
    "We have created an error report that you can send to us. We will treat this report as confidential and "
    "anonymous.",
    "To see what data the error report contains,", "click here.",
    "What were you doing when the problem happened (optional)?",
    "Email address (optional):", "&Send Error Report", "&Don't Send",
    // Report general section labels
    "Application", "Start Date", "Name/Description", "Version Number", "Parameters", "Compilation Date",
    "Up Time", "Exception", "Date", "Address", "Module Name", "Module Version", "Type", "Message", "ID",
    "Count", "Status", "Note", "User", "ID", "Name", "Email", "Company", "Privileges", "Active Controls",
    "Form Class", "Form Text", "Control Class", "Control Text", "Computer", "Name", "Total Memory",
    "Free Memory", "Total Disk", "Free Disk", "System Up Time", "Processor", "Display Mode", "Display DPI",
    "Video Card", "Printer", "Operating System", "Type", "Build #", "Update", "Language", "Charset",
    "Network", "IP Address", "Submask", "Gateway", "DNS 1", "DNS 2", "DHCP", "Custom Information",
    // Call stack and threads
    "Address", "Module", "Unit", "Class", "Procedure/Method", "Line", "Main", "Exception Thread",
    "Running Thread", "Calling Thread", "ID", "Priority", "Class",
    // Leaks
    "Memory Leak", "Data", "Type", "Total size", "Count",
    // Send dialog
    "Send.", "Message", "Resolving DNS...", "Login...", "Connecting with server...", "Connected with server.",
    "Sending message...", "Message sent.", "Select project...", "Searching...", "Modifying...",
    "Disconnecting...", "Disconnected.",
    // Reproduce dialog
    "Request", "Please describe the steps to reproduce the error:", "&OK",
    // Modules list
    "Handle", "Name", "Description", "Version", "Size", "Modified", "Path",
    // Processes list
    "ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path",
    // CPU
    "Registers", "Stack", "Memory Dump",
    // Send results
    "The message was sent successfully.", "Sorry, sending the message didn't work.",
    "These BUG is just closed.\r\nContact the program support to obtain an update.", "Unknown error.",
    "Invalid login request.", "Invalid search request.", "Invalid selection request.",
    "Invalid insert request.", "Invalid modify request.",
    // Other
    "", "Multi Free memory leak.", "Memory Overrun leak.", "The application seems to be frozen.",
    "Invalid email."};

} // namespace

// The index of a label is also its bit number in ShowOptions: "Exception|Type" is entry 10 and so
// mask 0x400, while "Computer|Display Mode" is entry 32 and needs a 64-bit shift. Reordering
// entries would change the meaning of stored options. The group before the bar keeps items such as
// "User|Name" and "Computer|Name" distinct. No fixed offset leads from here to the report labels
// in kMessages, where Company comes before Privileges and group headings take slots of their own.
// The extern declaration in the header gives this const array external linkage, so the include has
// to stay.
const std::array<std::string_view, kGeneralItemCount> kGeneralItemLabels = {"Application|Start Date",
                                                                            "Application|Name",
                                                                            "Application|Version Number",
                                                                            "Application|Parameters",
                                                                            "Application|Compilation Date",
                                                                            "Application|Up Time",
                                                                            "Exception|Date",
                                                                            "Exception|Address",
                                                                            "Exception|Module Name",
                                                                            "Exception|Module Version",
                                                                            "Exception|Type",
                                                                            "Exception|Message",
                                                                            "Exception|ID",
                                                                            "Exception|Count",
                                                                            "Exception|Status",
                                                                            "Exception|Note",
                                                                            "User|ID",
                                                                            "User|Name",
                                                                            "User|Email",
                                                                            "User|Privileges",
                                                                            "User|Company",
                                                                            "Active Controls|Form Class",
                                                                            "Active Controls|Form Text",
                                                                            "Active Controls|Control Class",
                                                                            "Active Controls|Control Text",
                                                                            "Computer|Name",
                                                                            "Computer|Total Memory",
                                                                            "Computer|Free Memory",
                                                                            "Computer|Total Disk",
                                                                            "Computer|Free Disk",
                                                                            "Computer|System Up Time",
                                                                            "Computer|Processor",
                                                                            "Computer|Display Mode",
                                                                            "Computer|Display DPI",
                                                                            "Computer|Video Card",
                                                                            "Computer|Printer",
                                                                            "Operating System|Type",
                                                                            "Operating System|Build #",
                                                                            "Operating System|Update",
                                                                            "Operating System|Language",
                                                                            "Operating System|Charset",
                                                                            "Network|IP Address",
                                                                            "Network|Submask",
                                                                            "Network|Gateway",
                                                                            "Network|DNS 1",
                                                                            "Network|DNS 2",
                                                                            "Network|DHCP",
                                                                            "Custom Data|All"};

// Names are bare, without the percent signs that mark a variable in a text. Those beginning with
// an underscore come first, and each of the two groups is in alphabetical order. That is not plain
// byte order, because capital letters sort before the underscore in ASCII, so a binary search with
// ordinary string comparison could miss entries. When a name is added or removed, kVariableCount
// has to change with it: a count that is too large leaves an empty name at the end, and one that
// is too small does not compile.
const std::array<std::string_view, kVariableCount> kVariableNames = {"_BugReport",
                                                                     "_ExceptModuleDesc",
                                                                     "_ExceptModuleName",
                                                                     "_ExceptModuleVer",
                                                                     "_ExceptMsg",
                                                                     "_LineBreak",
                                                                     "_MainModuleDesc",
                                                                     "_MainModuleName",
                                                                     "_MainModuleVer",
                                                                     "AllUsersProfile",
                                                                     "AppData",
                                                                     "CD",
                                                                     "ComputerName",
                                                                     "Date",
                                                                     "HomeDrive",
                                                                     "HomePath",
                                                                     "ProgramFiles",
                                                                     "SystemDrive",
                                                                     "SystemRoot",
                                                                     "Temp",
                                                                     "Time",
                                                                     "Tmp",
                                                                     "UserDomain",
                                                                     "UserName",
                                                                     "UserProfile",
                                                                     "WinDir"};

// Gives the built-in text as a view, not a copy. The characters are string literals, so the view
// stays valid for the whole run and the caller has nothing to free. Replaced texts are not seen
// here, as they live in the MessageTexts of an options record. TCrashOptionsRecord::defaultTexts
// calls this once for each slot and makes owning strings, so changing one record leaves the others
// and this table as they were. Variables in a text are not expanded at this point.
std::string_view DefaultMessageText(int index)
{
    // Both bounds are tested while the index is still signed. Index 157 gives the last text, while
    // 158 and -1 give an empty view. Without the lower test, -1 would become a huge std::size_t in
    // the cast and read far outside the array.
    return index >= 0 && index < kMessageCount ? kMessages[static_cast<std::size_t>(index)]
                                               : std::string_view {};
}

} // namespace crashtrap
