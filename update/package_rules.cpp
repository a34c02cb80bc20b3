/*
 * Decides from an archive entry's header alone whether it may be unpacked. EntryRefusal first
 * rejects names and file types that are unfit for every package, then asks placeRefusal whether
 * the name belongs to the places of this kind. That order matters, because the place rules compare
 * prefixes and would accept Skins/../x.
 */
#include "update/package_rules.h"

#include "update/user_files.h"

#include <sys/stat.h>
#include <vector>

namespace ferlio {
namespace {

constexpr int kUnixHost = 3;

// Keeps empty pieces: a/b/ gives a, b and an empty last one, while a//b has an empty one in the
// middle.
std::vector<std::string> parts(const std::string &name)
{
    std::vector<std::string> result;
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        result.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

// Inside folder, or one of the folder entries on the way to it.
bool under(const std::string &name, const std::string &folder)
{
    // The folder ends in a slash, so Skins2/x is not under Skins/. A name no longer than the
    // folder passes only as a folder entry: for Data/en/, Data/ passes and Data/e does not. The
    // name must not be empty, which EntryRefusal has ruled out.
    if (name.size() > folder.size())
        return name.rfind(folder, 0) == 0;
    return name.back() == '/' && folder.rfind(name, 0) == 0;
}

std::string placeRefusal(TPackageKind kind, const std::string &language, const std::string &name)
{
    switch (kind) {
    case TPackageKind::ChannelData:
        if (!under(name, "Data/" + language + "/"))
            return "outside Data/" + language + "/";
        return NamesUserFile(name) ? "a user file or holds one" : "";
    case TPackageKind::DataFolder:
        return NamesUserFile(name) ? "a user file or holds one" : "";
    case TPackageKind::ProgramFiles:
        return name == "Ferlio.ini" || under(name, "Language/") || under(name, "Script/")
                   ? ""
                   : "outside Language/, Script/ and Ferlio.ini";
    case TPackageKind::Program:
        return name == "Ferlio" || name == "Ferlio.map" ? "" : "not the program or its map file";
    case TPackageKind::Skins:
        return under(name, "Skins/") ? "" : "outside Skins/";
    case TPackageKind::Sounds:
        return under(name, "Sound/") ? "" : "outside Sound/";
    }
    return "an unknown package kind";
}

} // namespace

std::string EntryRefusal(TPackageKind kind, const std::string &language, const TZipHeaderInfo &entry)
{
    const std::string name = entry.fullName();
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        (name.size() > 1 && name[1] == ':'))
        return "an absolute or Windows name";
    // Names travel in line lists and logs: a line break or other control character has no place.
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return "a name with a control character";
    const std::vector<std::string> pieces = parts(name);
    // Only the last piece may be empty, as that is how a folder entry ends.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i] == ".." || pieces[i] == "." || (pieces[i].empty() && i + 1 < pieces.size()))
            return "a name that leaves its folder";
    // In the ZIP format, the high byte of the version field names the host system, and a Unix host
    // keeps the file mode in the upper 16 bits of the attributes. For other hosts, or a mode
    // without a type, the type is 0 and passes.
    const mode_t type =
        (entry.versionMadeBy >> 8) == kUnixHost ? (entry.externalAttributes >> 16) & S_IFMT : 0;
    if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return "a link or special file";
    return placeRefusal(kind, language, name);
}

bool KeepsExecuteBits(TPackageKind kind, const std::string &storedName)
{
    return kind == TPackageKind::Program && storedName == "Ferlio";
}

} // namespace ferlio
