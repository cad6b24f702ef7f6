// SHA-256 (FIPS 180-4) through libcrypto, written as 64 lower-case hexadecimal digits: the
// requirements' fingerprint and a downloaded installer's checksum.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pelmox::platform {

// A running SHA-256, fed piece by piece.
class Sha256 {
 public:
  Sha256();
  // False once any step of libcrypto failed; hex() then gives nothing.
  bool ok() const { return ok_; }
  void update(std::span<const std::uint8_t> piece);
  void update(std::string_view piece);
  // The digest of everything fed so far, as 64 small hexadecimal digits; empty when a step
  // failed. Ends the digest: feed nothing after it.
  std::string hex();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
  bool ok_ = false;
};

// The SHA-256 of `bytes` (empty only when libcrypto failed).
std::string sha256_hex(std::string_view bytes);

}  // namespace pelmox::platform
