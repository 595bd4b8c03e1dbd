#pragma once
// What the updater's tests need of a release: a minisign key made by the minisign command,
// signatures, update archives, a copy of the app in a temporary folder and a loopback HTTPS
// server with a throw-away certificate authority.

#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "shell/install.h"
#include "testkit/testkit.h"

namespace dayweaver::shell::release_kit {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes,
                       fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, mode);
}

inline std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

// Runs a shell command line the test wrote itself; true when it succeeded.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A minisign key pair without a password, made by the minisign command.
class SigningKey {
 public:
  SigningKey() { ok_ = run("minisign -G -W -p " + dir_.file("key.pub") + " -s " + dir_.file("key.sec")); }
  bool ok() const { return ok_; }
  // The public key as the build is given it: base64 of the public-key file.
  std::string public_key() const { return base64(read_file(dir_.file("key.pub"))); }
  // The signature of `file` as a manifest carries it: base64 of the .minisig file.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
    const std::string signature = dir_.file("signature.minisig");
    if (!run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + dir_.file("key.sec") + " -m " + file.string() +
             " -x " + signature + " -t '" + trusted_comment + "'")) {
      return {};
    }
    return base64(read_file(signature));
  }

 private:
  testkit::TempDir dir_;
  bool ok_ = false;
};

// An update archive of the three files, as the release tooling makes it: the boot module holds
// `module` with " (boot)" added.
inline fs::path make_archive(const fs::path& folder, const std::string& executable, const std::string& module,
                             const std::string& name = "update.tar") {
  const fs::path stage = folder / (name + ".d");
  fs::create_directories(stage);
  write_file(stage / "dayweaver", executable, fs::perms::owner_all);
  write_file(stage / "libdayweaver_shell.so", module);
  write_file(stage / "libdayweaver_boot.so", module + " (boot)");
  run("tar --format=ustar -cf " + (folder / name).string() + " -C " + stage.string() +
      " dayweaver libdayweaver_shell.so libdayweaver_boot.so");
  fs::remove_all(stage);
  return folder / name;
}

// A copy of "the app" in a temporary folder: a stand-in executable (a shell script that writes
// its arguments to `out`) and the two module files.
struct InstalledCopy {
  testkit::TempDir dir;
  InstallPlace place{dir.path() / "dayweaver", dir.path() / "libdayweaver_shell.so"};

  InstalledCopy() {
    write_file(place.executable, script("old"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_file(place.module, "old module", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    write_file(place.boot_module(), "old module (boot)", fs::perms::owner_read | fs::perms::owner_write);
  }
  // A stand-in that writes its word and its arguments to the file "out" beside it.
  std::string script(const std::string& word) const {
    return "#!/bin/sh\necho " + word + " \"$@\" > '" + (dir.path() / "out").string() + "'\n";
  }
  // Names of the files in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  }
};

// A loopback HTTPS server whose certificate a throw-away certificate authority signed.
class LoopbackHttps {
 public:
  LoopbackHttps() {
    const std::string d = dir_.path().string();
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    ok_ = run("openssl req -x509 " + ec + "-keyout " + d + "/ca.key -out " + d + "/ca.pem -days 2 -subj '/CN=Test CA'" +
              " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign") &&
          run("openssl req " + ec + "-keyout " + d + "/leaf.key -out " + d + "/leaf.csr -subj /CN=localhost") &&
          run("printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > " + d + "/leaf.ext") &&
          run("openssl x509 -req -in " + d + "/leaf.csr -CA " + d + "/ca.pem -CAkey " + d +
              "/ca.key -CAcreateserial -out " + d + "/leaf.pem -days 2 -extfile " + d + "/leaf.ext");
    if (!ok_) return;
    server_ = std::make_unique<httplib::SSLServer>((d + "/leaf.pem").c_str(), (d + "/leaf.key").c_str());
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~LoopbackHttps() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_ && port_ > 0; }
  httplib::SSLServer& server() { return *server_; }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
  std::string ca_file() const { return dir_.file("ca.pem"); }

 private:
  testkit::TempDir dir_;
  bool ok_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = -1;
  std::thread thread_;
};

// Waits for an updater callback's answer.
template <class T>
struct Answer {
  std::promise<T> promise;
  std::function<void(T)> callback() {
    return [this](T value) { promise.set_value(std::move(value)); };
  }
  T get() { return promise.get_future().get(); }
};

}  // namespace dayweaver::shell::release_kit
