#pragma once

// Failures of the wave devices and of WAV files, raised as the components' callers expect.

#include <stdexcept>
#include <string>

namespace ferlio {

class EWaveException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that is not a WAV file, or one that cannot be read.
class EWaveFileException : public EWaveException {
public:
    using EWaveException::EWaveException;
};

inline const char *const kInvalidWaveFileText = "无效的wave文件";
inline const char *const kStreamReadErrorText = "Stream read error";

} // namespace ferlio
