/*
 * Builds a function's readable name from its DWARF entry. A linkage name is demangled and returned
 * at once; otherwise the plain name is wrapped in the namespaces around the declaring entry. Only
 * that second, slower path uses the cache.
 */
#include "crashreport/debuginfo/dwarf_name.h"

#include <cxxabi.h>
#include <dwarf.h>

#include <cstdlib>
#include <memory>

namespace crashtrap {

namespace {

// Gives the input back unchanged when it cannot be demangled. The buffer comes from malloc, so it
// is released with free.
std::string demangled(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? text.get() : name;
}

// The entry that declares the function: abstract origins and specifications followed (a few steps).
Dwarf_Die declaringDie(Dwarf_Die *die)
{
    Dwarf_Die origin = *die;
    for (int step = 0; step < 4; ++step) {
        Dwarf_Attribute attr;
        Dwarf_Die next;
        if (!dwarf_attr(&origin, DW_AT_abstract_origin, &attr) &&
            !dwarf_attr(&origin, DW_AT_specification, &attr))
            break;
        if (!dwarf_formref_die(&attr, &next))
            break;
        origin = next;
    }
    return origin;
}

} // namespace

std::string QualifiedDieName(Dwarf_Die *die, std::unordered_map<uint64_t, std::string> *cache)
{
    Dwarf_Attribute attr;
    const char *linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_linkage_name, &attr));
    if (!linkage)
        linkage = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &attr));
    if (linkage)
        return demangled(linkage);
    const char *name = dwarf_formstring(dwarf_attr_integrate(die, DW_AT_name, &attr));
    if (!name)
        return {};
    Dwarf_Die origin = declaringDie(die);
    // Copies inlined in several places lead to one declaring entry and share its key. Offsets are
    // unique only within one debug file, so a cache must not serve two files.
    const uint64_t key = dwarf_dieoffset(&origin);
    if (cache)
        if (const auto found = cache->find(key); found != cache->end())
            return found->second;
    std::string qualified = std::string(name) + "()"; // written like a demangled name, parameters aside
    Dwarf_Die *scopes = nullptr;
    const int count = dwarf_getscopes_die(&origin, &scopes);
    // Scopes come innermost first, so putting each in front gives the right order: "f()",
    // "b::f()", "a::b::f()". On failure the count is not positive and the loop is skipped.
    for (int i = 1; i < count; ++i) { // [0] is the entry itself, the last one its unit
        const int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_namespace) {
            const char *scope = dwarf_diename(&scopes[i]);
            qualified = std::string(scope ? scope : "(anonymous namespace)") + "::" + qualified;
        }
    }
    std::free(scopes);
    if (cache)
        (*cache)[key] = qualified;
    return qualified;
}

} // namespace crashtrap
