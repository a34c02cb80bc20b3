#pragma once

// Update sites for tests, signed with a fixed test key as make_update_site.py signs real ones: the
// description's detached Ed25519 signature (base64) beside it, and each package named with its
// MD5, SHA-256 and size.

#include <string>
#include <string_view>

namespace ferlio::test {

// The public key of the test sites (base64), for SetUpdateServersForTesting and
// FERLIO_LOOPBACK_UPDATE_KEY.
std::string TestUpdateKey();

// The signature file's text for a description signed with the test key.
std::string SignWithTestKey(std::string_view description);

// "[name]" with Ver, Url and the package's MD5, SHA256 and Size.
std::string PackageSection(const std::string &name, const std::string &ver, const std::string &url,
                           std::string_view package);

// SHA-256 of bytes, 64 lower-case hexadecimal digits.
std::string Sha256Of(std::string_view bytes);

} // namespace ferlio::test
