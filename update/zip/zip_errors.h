#pragma once

// The zip reader's exceptions and texts. Reading a directory raises them; per-entry problems are
// logged and counted instead (see unzipper.h).

#include <stdexcept>
#include <string>

namespace ferlio {

class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EBadZipFile : public EZipError {
public:
    using EZipError::EZipError;
};
class EIncompleteZip : public EZipError {
public:
    using EZipError::EZipError;
};
class ENotAZipFile : public EZipError {
public:
    using EZipError::EZipError;
};
class EFatalUnzipError : public EZipError {
public:
    using EZipError::EZipError;
};
class EUserCanceled : public EZipError {
public:
    using EZipError::EZipError;
};
class EBiggerThanUncompressed : public EZipError {
public:
    using EZipError::EZipError;
};
class ECantWriteUCF : public EZipError {
public:
    using EZipError::EZipError;
};

// A failure inside zlib's inflate.
class EZCompressionError : public EZipError {
public:
    using EZipError::EZipError;
};

namespace ZipText {
inline constexpr const char *UserAborted = "User Aborted Operation";
inline constexpr const char *IncompleteZip = "Incomplete Zip File";
inline constexpr const char *NotAZip = "Not a valid zip file!";
inline constexpr const char *UnknownMethod = "Unknown Compression Method";
inline constexpr const char *BiggerThanUncompressed = "File is larger than uncompressed size!";
inline constexpr const char *InflateOutOfMemory = "*** inflate out of memory ***";
inline constexpr const char *PrematureEnd = "Premature end of file reached";
inline constexpr const char *CantWrite = "Cant write uncompressed file";
} // namespace ZipText

} // namespace ferlio
