/*
 * Rewrites a demangled name in steps whose order matters: the clone suffix and the parameters go
 * first, so that their blanks are not taken for the end of a return type. For example "int a::b<c
 * d>::f(int) const [clone .x]" becomes "int a::b<c d>::f", then "a::b<c d>::f" and at last
 * "a::b<cd>.f".
 */
#include "crashreport/debuginfo/map_name.h"

namespace crashtrap {
namespace {

void removeCloneSuffixes(std::string &name)
{
    for (size_t at; (at = name.find(" [clone ")) != std::string::npos;) {
        const size_t end = name.find(']', at);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
}

// Cuts the parameter list (and any qualifiers after it) that closes the name.
void removeParameters(std::string &name)
{
    const size_t close = name.rfind(')');
    if (close == std::string::npos)
        return;
    int depth = 0;
    // Walks back from the last ")" to its partner, so nested brackets as in "f(void (*)(int))" are
    // cut as one list.
    for (size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')')
            ++depth;
        else if (name[i] == '(' && --depth == 0) {
            // "operator()" alone is a name, not a parameter list.
            if (i >= 8 && name.compare(i - 8, 8, "operator") == 0 && close == i + 1)
                return;
            name.erase(i);
            return;
        }
    }
}

// Drops a return type: the text up to the last blank outside brackets, unless it belongs to "operator".
void removeReturnType(std::string &name)
{
    int depth = 0;
    size_t cut = std::string::npos;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0 && name.compare(0, i, "operator") != 0 &&
                 !(i >= 8 && name.compare(i - 8, 8, "operator") == 0))
            cut = i;
    }
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
}

} // namespace

std::string MapSymbolName(const std::string &demangled)
{
    std::string name = demangled;
    removeCloneSuffixes(name);
    removeParameters(name);
    removeReturnType(name);
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ')
            continue;
        out += c == '(' ? '{' : c == ')' ? '}' : c;
    }
    int depth = 0;
    size_t lastScope = std::string::npos;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const char c = out[i];
        if (c == '<' || c == '{')
            ++depth;
        else if ((c == '>' || c == '}') && depth > 0)
            --depth;
        else if (c == ':' && out[i + 1] == ':' && depth == 0)
            lastScope = i++;
    }
    if (lastScope != std::string::npos)
        out.replace(lastScope, 2, ".");
    return out;
}

} // namespace crashtrap
