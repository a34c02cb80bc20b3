#pragma once

// MD5 digests (RFC 1321) as 32 upper-case hexadecimal digits, the form package descriptions carry,
// through OpenSSL's digest, which runs as fast as the system's own tools. Md5 is fed in pieces by
// one thread; the free functions are thread-safe. Md5 and md5Hex throw std::runtime_error when
// libcrypto cannot be loaded.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

class Md5 {
public:
    Md5();
    void update(const void *data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 16> finish();
    std::string finishHex();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

std::string md5Hex(std::string_view bytes);
// Nothing when the file is missing or cannot be read, with a log line.
std::optional<std::string> fileMd5Hex(const std::string &path);

} // namespace platform
