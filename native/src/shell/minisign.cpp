/*
 * Decides whether a downloaded archive was signed with the build's key and for the expected
 * version. verify_signature() unwraps the key and the signature text with base64() and lines(),
 * compares key ids, checks the signature over the hash from hash_file(), then the one over the
 * trusted comment, and finally looks for the version in that comment. prepare_signatures() has to
 * succeed first, as it sets up libsodium. The first check that fails ends the work with its own
 * error text.
 */
#include "shell/minisign.h"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace dayweaver::shell {
namespace {

constexpr size_t kKeyIdBytes = 8;
constexpr const char* kBadKey = "The update key of this build is damaged.";
constexpr const char* kBadSignature = "The update's signature is damaged.";
constexpr const char* kForged =
    "The update's signature does not match: it was not signed by the maker of Dayweaver, or it was changed.";

// Strict base64 (padding required, nothing ignored).
std::optional<std::vector<unsigned char>> base64(std::string_view text) {
  // Four characters give three bytes, and the extra 3 covers the rounding down: 56 characters get
  // 45 bytes of room and decode to 42.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder reports where it stopped instead of failing on trailing
  // characters. The comparison with the text's end is therefore what refuses a stray line end
  // after the padding.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a text, each without its line end (LF or CRLF); a final line end adds no line.
std::vector<std::string_view> lines(std::string_view text) {
  // The results are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; an
  // empty line in the middle is kept, so it counts towards the line totals checked below.
  std::vector<std::string_view> result;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    result.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

// Key and signature files are passed wrapped in base64, and their key and signature lines are
// base64 again. This removes the outer layer only.
std::optional<std::string> decoded_text(std::string_view base64_text) {
  auto bytes = base64(base64_text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Whether the trusted comment's whitespace-separated words include "version:{version}".
bool names_version(std::string_view comment, std::string_view version) {
  // Whole words are compared, so version 1.2 is not found in "version:1.2.3".
  const std::string wanted = "version:" + std::string(version);
  size_t at = 0;
  while (at < comment.size()) {
    size_t start = comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = comment.find_first_of(" \t", start);
    // For the last word `end` is npos; the length is then larger than what remains, and substr()
    // cuts it to the rest of the comment.
    if (comment.substr(start, end - start) == wanted) return true;
    at = end == std::string_view::npos ? comment.size() : end;
  }
  return false;
}

// Unkeyed BLAKE2b with its full 64-byte output, as the prehashed form requires. Reading in 64 KiB
// pieces keeps a large archive out of memory, and offsets counted from 0 cover the whole file.
Result<std::array<unsigned char, crypto_generichash_BYTES_MAX>> hash_file(int fd) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 16);
  off_t offset = 0;
  while (true) {
    auto got = files::read_some(fd, reinterpret_cast<char*>(buffer.data()), buffer.size(), offset);
    if (!got) return fail("Could not read the downloaded update: " + got.error());
    if (*got == 0) break;
    crypto_generichash_update(&state, buffer.data(), *got);
    offset += static_cast<off_t>(*got);
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

Status prepare_signatures() {
  // sodium_init() answers 1 when it was already set up, so only a negative value is a failure and
  // repeated calls succeed.
  if (sodium_init() < 0) return fail("The update signature checker could not start.");
  return {};
}

Status verify_signature(std::string_view public_key, std::string_view signature, int fd, std::string_view version) {
  // The public key: a minisign public-key file, "untrusted comment:" and the key line, whose
  // bytes are "Ed", the key id and the Ed25519 key.
  auto key_file = decoded_text(public_key);
  if (!key_file) return fail(kBadKey);
  auto key_lines = lines(*key_file);
  if (key_lines.size() != 2 || !key_lines[0].starts_with("untrusted comment:")) return fail(kBadKey);
  auto key = base64(key_lines[1]);
  // The length is tested first, which makes the indexing valid: 2 + 8 + 32 = 42 bytes, with the
  // key id at 2 to 9 and the key from 10 on.
  if (!key || key->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail(kBadKey);
  }
  const unsigned char* key_id = key->data() + 2;
  const unsigned char* key_bytes = key->data() + 2 + kKeyIdBytes;

  // The signature: a .minisig file of four lines.
  auto signature_file = decoded_text(signature);
  if (!signature_file) return fail(kBadSignature);
  auto parts = lines(*signature_file);
  // The space belongs to the prefix: the signed text starts at the first character after it.
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (parts.size() != 4 || !parts[0].starts_with("untrusted comment:") || !parts[2].starts_with(kTrusted)) {
    return fail(kBadSignature);
  }
  auto file_signature = base64(parts[1]);
  // 2 + 8 + 64 = 74 bytes, in the same layout as the key, with the signature in place of the key.
  if (!file_signature || file_signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES) return fail(kBadSignature);
  // The two forms differ only in the case of the second letter, "Ed" against "ED"; the legacy one
  // gets a text of its own.
  if ((*file_signature)[0] == 'E' && (*file_signature)[1] == 'd') {
    return fail(
        "The update is signed in minisign's legacy form, which Dayweaver does not accept; it must be signed "
        "prehashed.");
  }
  if ((*file_signature)[0] != 'E' || (*file_signature)[1] != 'D') return fail(kBadSignature);
  // A different key id says which key made it; the signature check below decides either way.
  if (std::memcmp(file_signature->data() + 2, key_id, kKeyIdBytes) != 0) {
    return fail("The update was signed with a key this build does not trust.");
  }
  const unsigned char* signature_bytes = file_signature->data() + 2 + kKeyIdBytes;
  auto global_signature = base64(parts[3]);
  if (!global_signature || global_signature->size() != crypto_sign_BYTES) return fail(kBadSignature);

  // The archive is read only after the texts have proved well formed and the key ids agree.
  DW_ASSIGN_OR_RETURN(auto hash, hash_file(fd));
  if (crypto_sign_verify_detached(signature_bytes, hash.data(), hash.size(), key_bytes) != 0) return fail(kForged);

  // The global signature covers the file's signature and the trusted comment's text.
  const std::string_view comment = parts[2].substr(kTrusted.size());
  // With the 13-character comment "version:1.2.0" this is 64 + 13 = 77 bytes. Including the file's
  // signature ties the comment to this archive, so a comment signed for another one does not pass.
  std::string signed_text(reinterpret_cast<const char*>(signature_bytes), crypto_sign_BYTES);
  signed_text += comment;
  if (crypto_sign_verify_detached(global_signature->data(), reinterpret_cast<const unsigned char*>(signed_text.data()),
                                  signed_text.size(), key_bytes) != 0) {
    return fail("The update's trusted comment was changed after it was signed.");
  }
  // Only now is the comment trustworthy.
  if (!names_version(comment, version)) {
    return fail("The update's signature is not for version " + std::string(version) +
                ": an older release may be offered as a new one.");
  }
  return {};
}

}  // namespace dayweaver::shell
