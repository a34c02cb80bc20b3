#pragma once

// Small stateless routines on strings, times, files, versions and key names that every part of
// the program calls. Strings are UTF-8 (byte-wise where a routine works on characters); paths
// use '/'. Each takes its inputs by value or const reference and returns a new value or fills an
// out-parameter. File routines never throw: they report failure through their result. Any thread
// may call everything except BrowseForFolder (main thread).

#include "platform/fs/date_time.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace ferlio {

using platform::DateTime;

// --- strings
// head := text before the first separator, text := the rest after it; without a separator
// head := text and text := "".
void SplitFirst(std::string &text, const std::string &separator, std::string &head);
// Field n (from 1) of text split at separator; "" when there are fewer fields.
std::string GetField(const std::string &text, int n, char separator);
std::string ReplaceAll(const std::string &text, const std::string &oldText, const std::string &newText);
void ReplaceChar(std::string &text, char oldChar, char newChar);
// Position (from 1) of the last c in text, 0 when none.
int LastCharPos(char c, const std::string &text);
// Every byte but A-Z a-z 0-9 * - . @ _ becomes "%XX" (upper-case hex).
std::string URLEncode(const std::string &text);
// Two hex digits per byte; a character that is not a hex digit counts as 0.
std::string HexToStr(const std::string &hex);
std::string RemoveInvalidFileNameChars(const std::string &text);
// Prefixes "http://" unless the text starts with "http" (any case) or another "scheme://";
// appends "/" when nothing follows the host.
std::string FixHttpURL(const std::string &text);
// Splits at the first ':'; port "8080" when there is none.
void SplitHostPort(const std::string &text, std::string &host, std::string &port);
// n in decimal, left-padded with '0' (PadLeftZeros) or blanks (PadLeftSpaces) to width; at most
// 20 characters of padding.
std::string PadLeftZeros(long long n, int width);
std::string PadLeftSpaces(long long n, int width);
// Appends the path delimiter '/' when missing; "" stays "".
std::string IncludeTrailingBackslash(const std::string &path);
std::string ExtractFileNameNoExt(const std::string &path);

// --- times
// "hh:mm:ss", "dd:hh:mm:ss" from one day on; "" for a negative value.
std::string SecondsToTimeStr(long long seconds);
// The same fields without padding, leading zero fields left out ("1:5" for 65); "" when negative.
std::string SecondsToStr(long long seconds);
// The local time now as "yyyy-mm-dd hh.nn.ss".
std::string GetNowStamp();
// "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" with '-' or '/' between the date's fields, or a time alone
// ("hh:nn[:ss]", giving the time of day on day 0); def when the text is anything else.
DateTime StrToDateTimeDefEx(const std::string &text, DateTime def);

// --- files and folders
// Size in bytes, -1 when missing.
long long GetFileSizeByName(const std::string &path);
enum FileTimeKind { ftCreation = 0, ftLastAccess = 1, ftLastWrite = 2 };
// The time as a local date-time; 0 on failure.
DateTime GetFileTimeOfKind(const std::string &path, int kind);
DateTime GetFileDateTime(const std::string &path);
// Sets access and write times from local date-times. The creation time cannot be set on Linux and
// is ignored. Returns false on failure, with a log line.
bool SetFileDateTime(const std::string &path, DateTime creation, DateTime access, DateTime write);
bool SetFileAllTimes(const std::string &path, DateTime time);
// Deletes the folder with everything in it; links are removed, never followed. False on failure.
bool DeleteDirTree(const std::string &path);
// DeleteDirTree when path is not empty and exists.
bool DeleteFolder(const std::string &path);
// Copies the tree, creating folders, overwriting files and leaving copies writable. Links are not
// followed. Returns false when anything could not be copied, with a log line.
bool CopyDirTree(const std::string &source, const std::string &target);
// Appends folder + "/" + name for each file of the folder (not sub-folders, not names starting
// with '.'), sorted without regard to case.
void GetFolderFiles(const std::string &folder, std::vector<std::string> &list);
// Appends the sub-folder names (sorted without regard to case) when list is given; returns their
// count.
int GetSubFolders(const std::string &path, std::vector<std::string> *list);
// The folder dialog, opened on folder; true with the chosen folder when the user confirms.
bool BrowseForFolder(const std::string &title, QWidget *owner, std::string &folder);

// --- versions
// The version stamped into the file as "a.b.c.d"; "" when it has none.
std::string GetFileVersionStr(const std::string &path);
// Negative when a is older, 0 equal, positive newer (a file without a stamp counts as 0.0.0.0).
int CompareFileVersion(const std::string &a, const std::string &b);
// Dotted texts field by field, numerically (a field that is not a number and a missing field count
// 0): 1 newer, -1 older, 0 equal.
int CompareVersionStr(const std::string &a, const std::string &b);

// --- system
// Powers the machine off (forced). True on success, false on any failure.
bool ShutdownWindows();
// Gives unused heap memory back to the system.
void TrimWorkingSet();

// --- key names (Windows virtual-key codes; modifier bits 1 Alt, 2 Ctrl, 4 Shift)
std::string KeyToText(int virtualKey);
// 0 for a text that names no key.
int TextToKey(const std::string &text);
std::string ShiftToText(int modifiers);
int TextToShift(const std::string &text);

// The four base locations of the update servers, as enciphered hexadecimal text (read by the
// update job through HexToStr and the data cipher). Empty until a build supplies its own servers.
const std::vector<std::string> &UpdateServerTable();

} // namespace ferlio
