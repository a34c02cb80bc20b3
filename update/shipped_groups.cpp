/*
 * Prepares a staged data package so that installing it keeps the groups the user owns or has
 * changed. MeetUserGroups compares the user's group files with the digests recorded by the
 * previous package, deletes the staged files that would replace the user's own, and writes a
 * merged tree and a new record into the staged folder. The user's data folder is only read.
 * ShippedGroupsRecord writes the format that readRecord reads, so the two have to change together.
 */
#include "update/shipped_groups.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/ascii_text.h"
#include "platform/text/line_list.h"
#include "update/update_signature.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ferlio {
namespace {

constexpr const char *kSystemTree = "treesys.dat";

// A line of the tree with the parts the rules need; the text is kept unchanged so that merging can
// write it back as it was.
struct TopLine {
    std::string text;
    int key;
    std::string file;
};

// Image/State/Key/Caption=GroupFile; a key that is no number counts as a user group's.
TopLine parseTopLine(const std::string &text)
{
    // -101 lies just below the system range, so a line without a readable key is never taken for a
    // shipped group.
    TopLine line {text, -101, {}};
    const std::size_t first = text.find('/');
    const std::size_t second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second != std::string::npos) {
        // For 3/0/-60/Mail=mail.grp this takes -60, the part between the second and third slash.
        // Without a third slash it takes the rest of the line.
        const std::string key = text.substr(second + 1, text.find('/', second + 1) - second - 1);
        char *end = nullptr;
        const long value = std::strtol(key.c_str(), &end, 10);
        if (!key.empty() && *end == '\0' && value > -1000000 && value < 1000000)
            line.key = static_cast<int>(value);
    }
    // The last equals sign counts, so a caption may contain one.
    const std::size_t eq = text.rfind('=');
    if (eq != std::string::npos)
        line.file = text.substr(eq + 1);
    return line;
}

std::vector<TopLine> topLines(std::string_view text)
{
    std::vector<TopLine> lines;
    for (const std::string &line : platform::splitLines(text))
        if (!line.empty())
            lines.push_back(parseTopLine(line));
    return lines;
}

// Keys from -99 to -51 are personal; -100 and those from -50 up remain for system groups.
bool isPersonalKey(int key)
{
    return key >= -99 && key <= -51;
}

// Only the groups of the system tree are shipped: user groups (below -100) live in treeuser.dat.
bool isSystemGroup(const TopLine &line)
{
    return !isPersonalKey(line.key) && line.key >= -100 && !line.file.empty() &&
           line.file.find_first_of("/\\") == std::string::npos;
}

std::string readText(const std::string &path)
{
    return platform::readFile(path).value_or("");
}

// file name -> SHA-256; nothing when there is no record.
std::optional<std::map<std::string, std::string>> readRecord(const std::string &dataFolder)
{
    const std::optional<std::string> text = platform::readFile(dataFolder + kShippedGroupsFile);
    if (!text)
        return std::nullopt;
    std::map<std::string, std::string> record;
    // A line is 64 characters of digest, a space and a file name of at least one character; others
    // are skipped.
    for (const std::string &line : platform::splitLines(*text))
        if (line.size() > 65 && line[64] == ' ')
            record[line.substr(65)] = line.substr(0, 64);
    return record;
}

bool exists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string ShippedGroupsRecord(const std::string &dataFolder)
{
    std::string record;
    std::set<std::string> seen;
    for (const TopLine &line : topLines(readText(dataFolder + kSystemTree))) {
        // A file named by several lines is recorded once, and one that is missing gets no record.
        if (!isSystemGroup(line) || !seen.insert(line.file).second || !exists(dataFolder + line.file))
            continue;
        record += FileSha256(dataFolder + line.file) + " " + line.file + "\r\n";
    }
    return record;
}

// Follows the package's order. A package line with a personal key gives way to the first unused
// user line with the same key, so repeated keys pair up in turn. User lines left over are appended
// if they are personal or name a changed system group; an unchanged group the package no longer
// lists drops out.
std::string MergeSystemTree(std::string_view packageTree, std::string_view userTree,
                            const std::function<bool(const std::string &)> &changedByUser)
{
    std::vector<TopLine> user = topLines(userTree);
    std::vector<bool> used(user.size(), false);
    std::vector<std::string> merged;
    std::set<std::string> named;
    for (const TopLine &line : topLines(packageTree)) {
        const TopLine *chosen = &line;
        for (std::size_t i = 0; i < user.size() && isPersonalKey(line.key); ++i) {
            if (!used[i] && user[i].key == line.key) {
                used[i] = true;
                chosen = &user[i];
                break;
            }
        }
        merged.push_back(chosen->text);
        // Names are compared in lower case, so a user line whose file differs only in letter case
        // is not appended a second time.
        named.insert(platform::lowerAscii(chosen->file));
    }
    for (std::size_t i = 0; i < user.size(); ++i) {
        const TopLine &line = user[i];
        if (used[i] || named.count(platform::lowerAscii(line.file)) > 0)
            continue;
        if (isPersonalKey(line.key) || (isSystemGroup(line) && changedByUser(line.file))) {
            merged.push_back(line.text);
            named.insert(platform::lowerAscii(line.file));
        }
    }
    return platform::joinLines(merged);
}

// The new record is made before any staged file is removed, because ShippedGroupsRecord leaves out
// files it does not find. On failure some staged files may already be gone, so the staged folder
// should not be installed.
bool MeetUserGroups(const std::string &stagedData, const std::string &dataFolder, std::string &why)
{
    const std::optional<std::string> packageTree = platform::readFile(stagedData + kSystemTree);
    if (!packageTree)
        return true; // nothing of the tree comes with it
    const std::string userTree = readText(dataFolder + kSystemTree);
    const auto record = readRecord(dataFolder);
    const auto changedByUser = [&](const std::string &file) {
        // Without a record nothing can be told to be changed, and the package's files win. With
        // one, a file it does not list counts as the user's.
        if (!record || !exists(dataFolder + file))
            return false;
        const auto shipped = record->find(file);
        return shipped == record->end() || shipped->second != FileSha256(dataFolder + file);
    };
    // The record names what this package ships, also where the user's file stays.
    const std::string newRecord = ShippedGroupsRecord(stagedData);
    // A file counts as the user's if either tree names it under a personal key or one below -100,
    // even when another line names it as a system group.
    std::set<std::string> personalFiles;
    for (const std::string *tree : {&*packageTree, &userTree})
        for (const TopLine &line : topLines(*tree))
            if (isPersonalKey(line.key) || line.key < -100)
                personalFiles.insert(line.file);
    std::error_code error;
    for (const TopLine &line : topLines(*packageTree)) {
        const bool usersGroup = personalFiles.count(line.file) > 0 || changedByUser(line.file);
        // An empty name would point at the staged folder itself, and one with a separator could
        // reach outside it, so neither gets to the removal.
        if (line.file.empty() || line.file.find_first_of("/\\") != std::string::npos || !usersGroup ||
            !exists(stagedData + line.file))
            continue;
        WriteLog("The data package's " + line.file + " is not installed: that group is the user's", false);
        // Left in the package, it would replace the user's group.
        std::filesystem::remove(stagedData + line.file, error);
        if (error) {
            why = "the package's " + line.file + " cannot be left out: " + error.message();
            return false;
        }
    }
    // The package's own bytes stay when the user has no line of their own in it.
    std::vector<std::string> packageLines;
    for (const TopLine &line : topLines(*packageTree))
        packageLines.push_back(line.text);
    // Compared with the package's lines joined in the same way, so that blank lines or line
    // endings alone do not cause a rewrite.
    const std::string merged = MergeSystemTree(*packageTree, userTree, changedByUser);
    if ((merged != platform::joinLines(packageLines) &&
         !platform::writeFileAtomically(stagedData + kSystemTree, merged)) ||
        !platform::writeFileAtomically(stagedData + kShippedGroupsFile, newRecord)) {
        why = "the package's tree cannot be merged with the user's";
        return false;
    }
    return true;
}

} // namespace ferlio
