#pragma once

// Internal warnings of the crash reporter: the last code and text are kept, a line goes to the debug
// output (stderr here), and delivery failures (codes 5 to 9) are shown while the progress dialog is up.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace crashtrap {

class TInternalWarnings {
public:
    using Output = std::function<void(const std::string &line)>;
    using MessageBox = std::function<void(const std::string &text, const std::string &caption)>;

    // Defaults: stderr, and no message box.
    TInternalWarnings(Output output = nullptr, MessageBox messageBox = nullptr);

    void Warn(int code, std::string_view codeName, std::uintptr_t address, std::string_view text,
              bool progressDialogShown);

    int LastCode() const { return lastCode_; }
    const std::string &LastText() const { return lastText_; }

    // The text of a general failure: "[class] message", or "General 'area' error." without an exception.
    static std::string GeneralFailureText(std::string_view area, const char *exceptionClass,
                                          std::string_view message);

private:
    Output output_;
    MessageBox messageBox_;
    int lastCode_ = 0;
    std::string lastText_;
};

} // namespace crashtrap
