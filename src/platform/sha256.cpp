/*
 * Wraps a libcrypto digest context whose ok_ flag stays true only while every step succeeds, so
 * any failed step makes hex() return an empty string.
 */
#include "platform/sha256.hpp"

#include "platform/hex.hpp"

namespace pelmox::platform {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

void Sha256::update(std::span<const std::uint8_t> piece) {
  ok_ = ok_ && EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) == 1;
}

void Sha256::update(std::string_view piece) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return {};
  // Finalizing ends the digest, so a second hex() call returns empty.
  ok_ = false;
  return to_hex(digest, length);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

}  // namespace pelmox::platform
