#pragma once

// What makes an update trustworthy: an Ed25519 signature of the update description made with the
// site's secret key, and each package's SHA-256 and size named in that signed description
// (libsodium, loaded on first use). Keys and signatures travel as base64 text. Any thread may call.

#include <optional>
#include <string>
#include <string_view>

namespace ferlio {

// The bytes of a base64 text (standard alphabet, padded; blanks and line breaks around it are
// ignored); nothing when it is not base64 or libsodium cannot be loaded.
std::optional<std::string> DecodeBase64(std::string_view text);

// True when signature (base64 of a 64-byte detached signature) signs text exactly under publicKey
// (base64 of 32 bytes); otherwise false with the reason in why.
bool VerifyUpdateSignature(std::string_view text, std::string_view signature, std::string_view publicKey,
                           std::string &why);

// 64 lower-case hexadecimal digits; "" when libcrypto cannot be loaded.
std::string Sha256Hex(std::string_view data);
// "" when the file is missing or unreadable, or libcrypto cannot be loaded, with a log line.
std::string FileSha256(const std::string &fileName);

} // namespace ferlio
