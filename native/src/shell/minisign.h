#pragma once
// Checks minisign signatures of update archives with libsodium. Internal to the shell module.
//
// Only the prehashed form ("ED": Ed25519 over the BLAKE2b-512 hash of the file) is accepted;
// the legacy form signs the whole file and is refused. The trusted comment is signed too, and
// must carry "version:{version}" equal to the version the manifest offers: the manifest itself
// is not signed, so without this an old signed build could be offered as a new one.

#include <string_view>

#include "support/result.h"

namespace dayweaver::shell {

// Call once on the main thread before verifying on other threads.
Status prepare_signatures();

// Verifies the file open at `fd` (read from its start) against `signature`, the base64 text of
// a whole .minisig file, made with the key whose public-key file's base64 text is `public_key`,
// and checks that the trusted comment names `version`. Fails with the text the user sees.
Status verify_signature(std::string_view public_key, std::string_view signature, int fd, std::string_view version);

}  // namespace dayweaver::shell
