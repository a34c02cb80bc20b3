/*
 * Turns names from symbol tables and debug sources into the unit, class and procedure fields of a
 * stack entry. ParseFunctionName tries the name forms in a fixed order and stops at the first that
 * fits; SplitQualifiedName takes names whose unit is already known and leaves kind and unitName to
 * its caller. Both store the procedure through storeProcedure, which turns a leading '@' into '_'.
 */
#include "crashreport/stack/address_names.h"

#include "crashreport/debuginfo/map_name.h"
#include "crashreport/stack/crash_stack.h"

#include <cxxabi.h>

#include <cstdlib>
#include <strings.h>

namespace crashtrap {
namespace {

std::string withoutExtension(const std::string &fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

void storeProcedure(TCrashStackEntry &entry, std::string procedure)
{
    if (!procedure.empty() && procedure[0] == '@')
        procedure[0] = '_';
    entry.procedureName = std::move(procedure);
}

// "Unit.Procedure" or "Unit.Class.Procedure" into the entry with kind 3; other part counts change
// nothing.
void splitDotted(const std::string &name, TCrashStackEntry &entry)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t dot; (dot = name.find('.', from)) != std::string::npos; from = dot + 1)
        parts.push_back(name.substr(from, dot - from));
    parts.push_back(name.substr(from));
    if (parts.size() != 2 && parts.size() != 3)
        return;
    entry.unitName = parts[0] + ".pas";
    entry.className = parts.size() == 3 ? parts[1] : std::string();
    storeProcedure(entry, parts.back());
    entry.kind = 3;
}

} // namespace

// GetAddressInfo passes entry.unitName itself as unitName, so that field must not be written here
// before the comparison. With three or more parts the first is dropped and everything behind the
// second dot stays in the procedure: "A.B.C.D" gives class "B" and procedure "C.D".
void SplitQualifiedName(const std::string &qualified, const std::string &unitName, TCrashStackEntry &entry)
{
    const size_t first = qualified.find('.');
    if (first == std::string::npos) {
        entry.className.clear();
        storeProcedure(entry, qualified);
        return;
    }
    const std::string head = qualified.substr(0, first), rest = qualified.substr(first + 1);
    const size_t second = rest.find('.');
    if (second != std::string::npos) {
        entry.className = rest.substr(0, second);
        storeProcedure(entry, rest.substr(second + 1));
        return;
    }
    // Case is ignored: in unit "Main.pas", "main.Run" has no class, while "TForm.Run" gets class
    // "TForm".
    const bool isUnit = strcasecmp(head.c_str(), withoutExtension(unitName).c_str()) == 0;
    entry.className = isUnit ? std::string() : head;
    storeProcedure(entry, rest);
}

void ParseFunctionName(const std::string &name, TCrashStackEntry &entry)
{
    if (name.rfind("_Z", 0) == 0) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        // The demangler returns a malloc'ed buffer, freed once the mapped name is held in a string
        // of its own. If demangling fails, the name falls through to the forms below, where one
        // without dots is stored as it stands with kind 2.
        if (status == 0 && demangled) {
            const std::string written = MapSymbolName(demangled); // "Scope::Class.method"
            std::free(demangled);
            const size_t dot = written.rfind('.');
            entry.unitName.clear();
            entry.className = dot == std::string::npos ? std::string() : written.substr(0, dot);
            storeProcedure(entry, dot == std::string::npos ? written : written.substr(dot + 1));
            entry.kind = 2;
            return;
        }
        std::free(demangled);
    }
    if (name.size() > 1 && name[0] == '@' && name[1] != '$' && name.find('$') != std::string::npos) {
        // "@Unit@Class@Method$qv" ends up as "Unit.Class.Method". If the '$' directly follows an
        // '@', that '@' goes too, so "@Unit@Class@$x" becomes "Unit.Class" and Class lands in the
        // procedure.
        std::string cut = name.substr(0, name.find('$'));
        if (!cut.empty() && cut.back() == '@')
            cut.pop_back();
        cut.erase(0, 1);
        // The second '@' of a pair belongs to the procedure's name: "Unit@@Init" becomes
        // "Unit@_Init" and then "Unit._Init".
        const size_t pair = cut.find("@@");
        if (pair != std::string::npos)
            cut[pair + 1] = '_';
        for (size_t i = 0; i < cut.size(); ++i)
            if (cut[i] == '@') {
                cut[i] = '.';
                ++i; // the character after a changed one is not examined
            }
        splitDotted(cut, entry);
        return;
    }
    if (name.find('.') != std::string::npos) {
        splitDotted(name.substr(0, name.find('@')), entry);
        return;
    }
    if (!name.empty() && name[0] != '?') {
        entry.unitName.clear();
        entry.className.clear();
        storeProcedure(entry, name);
        entry.kind = 2;
    }
}

} // namespace crashtrap
