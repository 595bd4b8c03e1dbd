/*
 * Replaces the running program and its two modules with those in an update archive, and starts the
 * program again. install_archive() drives the work: read_archive() locates the three files in the
 * tar, mode_of() reads the modes of the files in place, unpack() copies each entry to a temporary
 * file, and switch_to() does the renames. It does not call the refuse functions itself, so its
 * caller has to run them beforehand. The archive is read by explicit offsets, from the descriptor
 * passed down through these functions.
 */
#include "shell/install.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "shell/shell.h"
#include "support/files.h"
#include "support/os_error.h"

namespace dayweaver::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExecutableEntry = "dayweaver";
constexpr const char* kModuleEntry = kModuleName;
constexpr const char* kBootEntry = kBootModuleName;
constexpr size_t kBlock = 512;

// Reads errno, so call it straight after the call that failed, before anything else can change it.
std::string system_error(const std::string& what) { return what + ": " + os_error(errno); }

// A read may return fewer bytes than asked: 512 bytes arriving as 300 and then 212 take two
// rounds. Reaching the end of the file first is an error, so success means `into` is full.
Status read_exactly(int fd, off_t offset, char* into, size_t size) {
  while (size > 0) {
    auto got = files::read_some(fd, into, size, offset);
    if (!got) return fail("Could not read the downloaded update: " + got.error());
    if (*got == 0) return fail("The update archive is cut short.");
    into += *got;
    size -= *got;
    offset += static_cast<off_t>(*got);
  }
  return {};
}

// A NUL-terminated (or full-width) field of a tar header.
std::string field(const char* header, size_t offset, size_t width) {
  const char* start = header + offset;
  return std::string(start, strnlen(start, width));
}

// Skips leading spaces and stops at a space after the digits; a field without digits gives nothing
// rather than zero. " 17 " gives 1 * 8 + 7 = 15. The size field's 12 characters hold at most 36
// bits, so the value cannot overflow.
std::optional<unsigned long long> octal(const std::string& text) {
  unsigned long long value = 0;
  bool digits = false;
  for (char c : text) {
    if (c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<unsigned>(c - '0');
    digits = true;
  }
  return digits ? std::optional(value) : std::nullopt;
}

// `data` is the archive offset of the file's first byte, just past its header; `size` leaves out
// the padding after it.
struct Entry {
  off_t data = 0;
  size_t size = 0;
};

// Where the three files are in an archive.
struct ArchiveEntries {
  Entry executable, module, boot;
};

// The three files' places in a ustar archive; anything else in it is an error.
Result<ArchiveEntries> read_archive(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail(system_error("Could not read the downloaded update"));
  const auto total = static_cast<unsigned long long>(info.st_size);
  std::optional<Entry> executable, module, boot;
  off_t offset = 0;
  char header[kBlock];
  while (true) {
    if (static_cast<unsigned long long>(offset) + kBlock > total) return fail("The update archive is cut short.");
    DW_TRY(read_exactly(fd, offset, header, kBlock));
    // The first all-zero block ends the archive; whatever follows it is not read.
    if (std::all_of(header, header + kBlock, [](char c) { return c == 0; })) break;
    // Only the five letters are compared, so the bytes after them, which differ between tar
    // writers, do not matter.
    if (field(header, 257, 5) != "ustar") return fail("The update is not an update archive.");
    // A long name is split into a prefix and the name proper.
    std::string name = field(header, 345, 155);
    if (!name.empty()) name += '/';
    name += field(header, 0, 100);
    if (name.starts_with("./")) name.erase(0, 2);
    auto size = octal(field(header, 124, 12));
    const char type = header[156];
    // Bounding the size by the archive's own length also keeps the casts and the rounding below
    // from overflowing.
    if (!size || *size > total) return fail("The update archive is damaged.");
    offset += kBlock;
    if (type == '0' || type == '\0') {
      std::optional<Entry>* slot = name == kExecutableEntry ? &executable
                                   : name == kModuleEntry   ? &module
                                   : name == kBootEntry     ? &boot
                                                            : nullptr;
      // No slot means an unknown name; a filled slot means the same name came twice, which is
      // refused rather than letting the later one win.
      if (!slot || *slot) return fail("The update archive holds an unexpected file: " + name);
      *slot = Entry{offset, static_cast<size_t>(*size)};
    } else if (!(type == '5' && (name == "." || name == "./" || name.empty()))) {
      return fail("The update archive holds an unexpected entry: " + name);
    }
    // File data is padded to whole blocks: 513 bytes advance the offset by 1024, 512 by 512, and
    // an empty file by nothing.
    offset += static_cast<off_t>((*size + kBlock - 1) / kBlock * kBlock);
  }
  if (!executable || !module || !boot)
    return fail("The update archive lacks the program or one of its window modules.");
  for (const Entry& entry : {*executable, *module, *boot}) {
    if (static_cast<unsigned long long>(entry.data) + entry.size > total)
      return fail("The update archive is cut short.");
  }
  return ArchiveEntries{*executable, *module, *boot};
}

// The temporary file is made in the target's own folder, because the later rename must stay on one
// file system. On an early return `file` is destroyed, which removes the partial copy.
Result<files::Replacement> unpack(int archive, const Entry& entry, const fs::path& target, unsigned mode) {
  DW_ASSIGN_OR_RETURN(files::Replacement file, create_update_file(target.parent_path()));
  std::vector<char> buffer(1 << 16);
  size_t left = entry.size;
  off_t offset = entry.data;
  while (left > 0) {
    // 100000 bytes are copied as 65536 and then 34464; the last piece must not run into the
    // padding or the next header.
    const size_t piece = std::min(left, buffer.size());
    DW_TRY(read_exactly(archive, offset, buffer.data(), piece));
    if (Status written = file.append(std::string_view(buffer.data(), piece)); !written)
      return fail("Could not write the update: " + written.error());
    left -= piece;
    offset += static_cast<off_t>(piece);
  }
  // Must come before the file is handed on: switch_to() expects staged files that are whole and
  // flushed.
  if (Status finished = file.finish(mode); !finished) return fail("Could not write the update: " + finished.error());
  return file;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// 0100755 becomes 0755. stat() follows a symbolic link to the file it names.
Result<unsigned> mode_of(const fs::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return fail(system_error("Could not read " + file.string()));
  return static_cast<unsigned>(info.st_mode & 07777);
}

// Matches whole lines only. A list that cannot be opened yields no lines and so answers false,
// which is the case on systems without dpkg.
bool listed_in(const fs::path& list, const fs::path& file) {
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line == file.string()) return true;
  }
  return false;
}

}  // namespace

fs::path InstallPlace::boot_module() const { return module.parent_path() / kBootEntry; }

// Asks the dynamic loader which file holds this function's own address. The answer is empty when
// the loader cannot tell, and refuse_unwritable() turns that into a refusal. Links are resolved so
// that the real file is replaced, not a link to it.
fs::path loaded_module() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loaded_module), &info) == 0 || !info.dli_fname) return {};
  std::error_code error;
  fs::path path = fs::canonical(info.dli_fname, error);
  return error ? fs::path(info.dli_fname) : path;
}

Status refuse_package_managed(const InstallPlace& place, const fs::path& dpkg_info) {
  for (const fs::path& file : {place.executable, place.module, place.boot_module()}) {
    const std::string text = file.string();
    // /usr/bin/dayweaver is refused by its path alone, while /usr/local/bin/dayweaver is refused
    // only if the package list names it.
    const bool system_folder = text.starts_with("/usr/") && !text.starts_with("/usr/local/");
    if (system_folder || listed_in(dpkg_info / "dayweaver.list", file)) {
      return fail(
          "Dayweaver was installed by the system's package manager, and its updates come the same way: "
          "update it with your software updater or with sudo apt upgrade.");
    }
  }
  return {};
}

Status refuse_unwritable(const InstallPlace& place) {
  for (const fs::path& file : {place.executable, place.module, place.boot_module()}) {
    // Linux adds " (deleted)" to the path it reports for a running executable whose file is gone.
    if (file.empty() || file.string().ends_with(" (deleted)") || access(file.c_str(), F_OK) != 0) {
      return fail("Dayweaver was moved or replaced since it started. Start it again to update it.");
    }
    const fs::path folder = file.parent_path();
    // Creating and renaming files needs write and search permission on the folder; the permissions
    // of the old file itself play no part.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      return fail("Dayweaver can't update itself: you can't write to " + folder.string() +
                  ". Install the new version the same way you installed this one.");
    }
  }
  return {};
}

Result<files::Replacement> create_update_file(const fs::path& folder) {
  auto file = files::Replacement::create(folder, kUpdateTempPrefix);
  if (!file) return fail("Could not write the update into " + folder.string() + ": " + file.error());
  return file;
}

// One module folder is enough, since the boot module sits beside the shell module. Whether files
// were replaced is dropped here; only a failure is passed on.
Status settle_update(const InstallPlace& place) {
  DW_TRY(settle_update(place.executable.parent_path(), {place.module.parent_path()}));
  return {};
}

// The archive and the old modes are checked before any temporary file exists. Until switch_to() is
// reached, each failure returns with the installed files untouched, and the Replacement objects
// remove what was unpacked.
Status install_archive(int archive, const InstallPlace& place, const BeforeSwitch& before_switch,
                       const InstallStep& step) {
  DW_ASSIGN_OR_RETURN(ArchiveEntries entries, read_archive(archive));
  const fs::path boot_module = place.boot_module();
  DW_ASSIGN_OR_RETURN(unsigned executable_mode, mode_of(place.executable));
  DW_ASSIGN_OR_RETURN(unsigned module_mode, mode_of(place.module));
  DW_ASSIGN_OR_RETURN(unsigned boot_mode, mode_of(boot_module));
  DW_ASSIGN_OR_RETURN(files::Replacement executable,
                      unpack(archive, entries.executable, place.executable, executable_mode));
  DW_ASSIGN_OR_RETURN(files::Replacement module, unpack(archive, entries.module, place.module, module_mode));
  DW_ASSIGN_OR_RETURN(files::Replacement boot, unpack(archive, entries.boot, boot_module, boot_mode));
  if (step) step("unpacked");
  // The last point where the update can still be called off. Both callbacks may be empty, and
  // calling an empty std::function throws, hence the tests.
  if (before_switch) DW_TRY(before_switch());
  // From here the switch owns the temporary files. The modules first: the executable is what a
  // start looks for, so it goes last.
  return switch_to(place.executable.parent_path(),
                   {{module.keep(), place.module}, {boot.keep(), boot_module}, {executable.keep(), place.executable}},
                   step);
}

std::string relaunch(const fs::path& executable, std::vector<std::string> args, bool updated) {
  // Add the marker before the pointers below are taken: growing `args` may move its strings and
  // leave those pointers dangling.
  if (updated && std::ranges::find(args, kUpdatedMarker) == args.end()) args.emplace_back(kUpdatedMarker);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  // execv() finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  execv(executable.c_str(), argv.data());
  // A successful execv() does not return, so this line is reached only on failure, with errno
  // still set by it.
  return system_error("Dayweaver could not restart");
}

}  // namespace dayweaver::shell
