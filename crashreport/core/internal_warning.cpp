/*
 * Formats each warning as one line for the output function, after storing its code and text. An
 * empty output function is replaced in the constructor, so Warn calls output_ unchecked, while
 * messageBox_ may stay empty and is tested.
 */
#include "crashreport/core/internal_warning.h"

#include <cinttypes>
#include <cstdio>

namespace crashtrap {

TInternalWarnings::TInternalWarnings(Output output, MessageBox messageBox)
    : output_(output ? std::move(output)
                     : [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }),
      messageBox_(std::move(messageBox))
{
}

void TInternalWarnings::Warn(int code, std::string_view codeName, std::uintptr_t address,
                             std::string_view text, bool progressDialogShown)
{
    lastCode_ = code;
    lastText_ = std::string(text);
    // The fixed text and the address take 58 characters, leaving 101 for the code name; a longer
    // one cuts the head short. The message is appended outside this buffer and stays whole.
    char head[160];
    // 64-bit addresses: 16 digits.
    std::snprintf(head, sizeof head, "[WARNING] - Code: %.*s - Address: %016" PRIXPTR " - Message: ",
                  static_cast<int>(codeName.size()), codeName.data(), address);
    output_(head + ("\"" + lastText_ + "\""));
    if (progressDialogShown && code >= 5 && code <= 9 && messageBox_)
        messageBox_(lastText_, "Error.");
}

std::string TInternalWarnings::GeneralFailureText(std::string_view area, const char *exceptionClass,
                                                  std::string_view message)
{
    // A null class means there was no exception, and message is then ignored.
    if (!exceptionClass)
        return "General '" + std::string(area) + "' error.";
    return "[" + std::string(exceptionClass) + "] " + std::string(message);
}

} // namespace crashtrap
