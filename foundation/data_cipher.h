#pragma once

// The data cipher: a DES variant (changed round function) in ECB over 8-byte blocks, used for the
// bodies of system channel records and the update server list. Keys are text: shorter than 8 bytes
// they are padded with zero bytes, longer ones are cut to 8. Only whole blocks are processed; a
// trailing part of fewer than 8 bytes is ignored, and zero bytes at the end of a deciphered text are
// removed (they are the padding). Every call keeps its subkeys to itself, so any thread may call.
// Nothing here fails: bad input gives a shorter or empty result.

#include <string>
#include <string_view>

namespace ferlio {

// The program's variant, or plain DES (only for checking against the published DES vectors).
enum class CipherRounds { Variant, StandardDes };

std::string DecryptStr(std::string_view data, std::string_view key,
                       CipherRounds rounds = CipherRounds::Variant);
std::string DecryptStrDefault(std::string_view data);

// The enciphering direction, for the tools that make data files: pads the text with zero bytes to
// whole blocks, so a text ending in zero bytes loses them when deciphered.
std::string EncryptStr(std::string_view text, std::string_view key,
                       CipherRounds rounds = CipherRounds::Variant);
std::string EncryptStrDefault(std::string_view text);

} // namespace ferlio
