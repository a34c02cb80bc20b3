#pragma once

// The four update-server base locations (HTTP or FTP), tried in order. They are kept in the
// program as hexadecimal text of bytes enciphered with the data cipher's built-in key, so that
// they do not show as plain text in the executable. Any thread may call UpdateServerBases.

#include <string>
#include <vector>

namespace ferlio {

// The deciphered base locations, in order; a slot that deciphers to nothing gives "".
std::vector<std::string> UpdateServerBases();

// A base location as a slot holds it: enciphered, in upper-case hexadecimal (tests, tools).
std::string EncipherServerBase(const std::string &base);

// The public key (base64) the update descriptions must be signed with: the tests' key with their
// servers, FERLIO_LOOPBACK_UPDATE_KEY with the loopback servers, else the build's
// FERLIO_UPDATE_KEY. "" when there is none.
std::string UpdatePublicKey();

// Whether this build takes descriptions without a signature when it has no key
// (FERLIO_UPDATE_UNSIGNED, set on purpose at configure time).
bool UnsignedUpdatesAllowed();

// The benchmark's unsigned peer: a build that takes unsigned descriptions.
void AllowUnsignedUpdatesForTesting(bool allow);

// Tests put their own enciphered hexadecimal texts in place of the built-in ones (local servers),
// with the key their sites are signed with; an empty list restores the built-in ones. Call while
// no update job runs.
void SetUpdateServersForTesting(std::vector<std::string> encipheredHex, std::string publicKey = {});

} // namespace ferlio
