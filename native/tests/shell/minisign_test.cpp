/*
 * Checks verify_signature against signatures made by the minisign command itself, so the code is
 * compared with the real tool. The fixture makes two key pairs and one archive; its verify() opens
 * a file and passes on the descriptor, a base64 signature and the version on offer. One test
 * covers accepted signatures, one runs a table of refusals with their full error texts, and one
 * covers a public key that can't be read.
 */
#include "shell/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "release_kit.h"

namespace dayweaver::shell {
namespace {

using namespace release_kit;

class Signatures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prepare_signatures());
    // The keys are made while the fixture is constructed, so a minisign that can't be run shows up
    // here. A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(key.ok() && other_key.ok()) << "minisign could not make a key";
    write_file(archive, "the update's bytes");
  }
  // An empty `file` means the fixture's archive. The public key is that of `key` whoever signed,
  // so a signature by other_key has to fail.
  Status verify(const std::string& signature, const std::string& version = "0.3.0", const fs::path& file = {}) {
    int fd = open((file.empty() ? archive : file).c_str(), O_RDONLY | O_CLOEXEC);
    Status status = verify_signature(key.public_key(), signature, fd, version);
    close(fd);
    return status;
  }

  testkit::TempDir dir;
  // Built from `dir`, so it must stay declared after it.
  fs::path archive = dir.path() / "update.tar";
  SigningKey key, other_key;
};

TEST_F(Signatures, APrehashedSignatureOfTheOfferedVersionVerifies) {
  EXPECT_TRUE(verify(key.sign(archive, "timestamp:1765000000 version:0.3.0 file:update.tar")));
  // CRLF line ends in the signature file are read the same.
  std::string crlf;
  {
    // sign() returns base64 of the whole file, so the line ends can only be changed after
    // decoding, and the result is encoded again below.
    std::string plain = key.sign(archive, "version:0.3.0");
    std::vector<unsigned char> bytes(plain.size());
    size_t length = 0;
    ASSERT_EQ(sodium_base642bin(bytes.data(), bytes.size(), plain.data(), plain.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    for (size_t i = 0; i < length; ++i) {
      if (bytes[i] == '\n') crlf += '\r';
      crlf += static_cast<char>(bytes[i]);
    }
  }
  EXPECT_TRUE(verify(base64(crlf)));
}

TEST_F(Signatures, EveryBadSignatureIsRefusedWithItsReason) {
  const std::string good = key.sign(archive, "version:0.3.0");
  const fs::path tampered = dir.path() / "tampered.tar";
  write_file(tampered, "the update's bytes, changed");

  // The trusted comment edited after signing: the global signature no longer matches.
  std::vector<unsigned char> bytes(good.size());
  size_t length = 0;
  ASSERT_EQ(sodium_base642bin(bytes.data(), bytes.size(), good.data(), good.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  std::string edited(bytes.begin(), bytes.begin() + static_cast<long>(length));
  // Both texts are 13 characters long. The signature over the archive stays good, and the case
  // below offers 0.4.0 to agree with the edited comment, so only the global signature can refuse
  // it.
  edited.replace(edited.find("version:0.3.0"), 13, "version:0.4.0");

  // The verify() calls run while this table is filled; the loop only compares their results.
  struct Case {
    const char* name;
    Status status;
    const char* error;
  } cases[] = {
      {"tampered file", verify(good, "0.3.0", tampered),
       "The update's signature does not match: it was not signed by the maker of Dayweaver, or it was changed."},
      {"another key", verify(other_key.sign(archive, "version:0.3.0")),
       "The update was signed with a key this build does not trust."},
      {"legacy form", verify(key.sign(archive, "version:0.3.0", true)),
       "The update is signed in minisign's legacy form, which Dayweaver does not accept; it must be signed prehashed."},
      {"edited trusted comment", verify(base64(edited), "0.4.0"),
       "The update's trusted comment was changed after it was signed."},
      // A correctly signed older build offered under a newer version.
      {"old build offered as newer", verify(key.sign(archive, "version:0.2.0"), "0.3.0"),
       "The update's signature is not for version 0.3.0: an older release may be offered as a new one."},
      {"a version that only starts alike", verify(key.sign(archive, "version:0.3.0-beta"), "0.3.0"),
       "The update's signature is not for version 0.3.0: an older release may be offered as a new one."},
      {"no signature at all", verify(""), "The update's signature is damaged."},
      {"not base64", verify("not a signature!"), "The update's signature is damaged."},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.status) << c.name;
    EXPECT_EQ(c.status.error(), c.error) << c.name;
  }
}

// The outer base64 is sound, but the key line "AAAA" decodes to three bytes, too few for a key.
// The signature is a good one, so only the key can be at fault.
TEST_F(Signatures, ADamagedPublicKeyIsNamedAsSuch) {
  int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  auto status =
      verify_signature(base64("untrusted comment: x\nAAAA\n"), key.sign(archive, "version:0.3.0"), fd, "0.3.0");
  close(fd);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "The update key of this build is damaged.");
}

}  // namespace
}  // namespace dayweaver::shell
