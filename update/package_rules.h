#pragma once

// Where each kind of update package may write, checked for every entry of an archive before
// anything is unpacked. Names are the stored ones, relative to the folder the package goes to:
// the application folder for channel data, skins and sounds, temp/bin/ for the program files
// (handed over at the upgrade), the data folder for a package the user names.

#include "update/zip/zip_entry.h"

#include <string>

namespace ferlio {

enum class TPackageKind {
    ChannelData,  // only the shipped files of Data/<language>/
    ProgramFiles, // "dll": Language/, Script/ and Ferlio.ini
    Program,      // "bin": the executable and its map file
    Skins,        // "res": Skins/
    Sounds,       // "sound": Sound/
    DataFolder,   // a data package the user names: the shipped files of a data folder
};

// "" when an entry may be written by a package of kind; otherwise why not.
std::string EntryRefusal(TPackageKind kind, const std::string &language, const TZipHeaderInfo &entry);

// Whether the unpacked file keeps the execute bits the archive gives it (the program itself only).
bool KeepsExecuteBits(TPackageKind kind, const std::string &storedName);

} // namespace ferlio
