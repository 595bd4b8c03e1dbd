// The shared folder: each computer writes only new files of its own, in a subfolder named by
// its id, under a temporary name and then renamed, so the folder-sync engine never sees two
// writers of one file nor a file half written. Never the plan's SQLite file itself.
#include <algorithm>
#include <cctype>
#include <map>

#include "support/files.h"
#include "sync/state.h"
#include "sync/sync.h"

namespace dayweaver::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".changes";
constexpr size_t kSeqDigits = 12;

bool is_computer_id(std::string_view name) {
  return name.size() == 16 &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

std::string file_name(int64_t seq) {
  std::string digits = std::to_string(seq);
  return std::string(kSeqDigits - std::min(kSeqDigits, digits.size()), '0') + digits + std::string(kSuffix);
}

// The sequence number a change file's name carries, or nothing for any other name.
std::optional<int64_t> seq_of(const std::string& name) {
  if (name.size() != kSeqDigits + kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
  int64_t seq = 0;
  for (size_t i = 0; i < kSeqDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    seq = seq * 10 + (name[i] - '0');
  }
  return seq;
}

Result<std::string> read_file(const fs::path& path) {
  DW_ASSIGN_OR_RETURN(files::Fd fd, files::open(path, O_RDONLY));
  return files::read_all(fd.get());
}

Status write_outgoing(Connection& db, const fs::path& own) {
  DW_ASSIGN_OR_RETURN(auto outgoing, outgoing_files(db));
  if (outgoing.empty()) return {};
  std::error_code error;
  fs::create_directories(own, error);
  if (error) return fail(error.message());
  for (const OutgoingFile& file : outgoing) {
    const fs::path target = own / file_name(file.seq);
    // Written before a crash that kept it in the outbox: files are never written twice.
    if (!fs::exists(target, error)) {
      DW_ASSIGN_OR_RETURN(auto temporary, files::Replacement::create(own, ".writing-", 0644));
      DW_TRY(temporary.append(file.bytes));
      DW_TRY(temporary.commit(target, std::nullopt));
    }
    DW_TRY(file_written(db, file.seq));
  }
  return {};
}

int64_t applied_seq(Connection& db, std::string_view computer) {
  auto statement = db.prepare("SELECT seq FROM sync_computers WHERE id = ?1");
  if (!statement) return 0;
  statement->bind(1, computer);
  int64_t seq = 0;
  (void)statement->each([&](sql::Row& row) { seq = row.i64("seq"); });
  return seq;
}

}  // namespace

Result<FolderReport> sync_with_folder(Connection& db, const fs::path& folder, std::string_view name, int64_t now_ms) {
  FolderReport report;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    report.problem = "The sync folder " + folder.string() + " is not there: syncing is paused until it is back.";
    return report;
  }
  std::vector<int64_t> taken;
  for (const auto& sub : fs::directory_iterator(folder, error)) {
    if (auto slot = slot_of(sub.path().filename().string())) taken.push_back(*slot);
  }
  DW_ASSIGN_OR_RETURN(Computer me, this_computer(db, name, taken));
  // The subfolder shows the slot taken to a computer that joins next.
  fs::create_directories(folder / me.id, error);
  {
    DW_ASSIGN_OR_RETURN(auto transaction, sql::Transaction::begin(db, sql::Transaction::Kind::immediate));
    DW_TRY(stamp_local_changes(db, now_ms));
    DW_TRY(transaction.commit());
  }
  if (auto written = write_outgoing(db, folder / me.id); !written) {
    report.problem = "Couldn't write to the sync folder: " + written.error();
    return report;
  }

  // The others' files in order, per computer; a pass goes round until nothing more applies, since
  // one computer's file may wait for a row another computer's file adds.
  std::map<std::string, std::vector<std::pair<int64_t, fs::path>>> pending;
  for (const auto& sub : fs::directory_iterator(folder, error)) {
    const std::string id = sub.path().filename().string();
    if (id == me.id || !is_computer_id(id) || !sub.is_directory(error)) continue;
    const int64_t done = applied_seq(db, id);
    auto& files = pending[id];
    for (const auto& item : fs::directory_iterator(sub.path(), error)) {
      auto seq = seq_of(item.path().filename().string());
      if (seq && *seq > done) files.emplace_back(*seq, item.path());
    }
    std::sort(files.begin(), files.end());
  }
  std::map<std::string, FolderReport::Other> seen;
  for (bool progress = true; progress;) {
    progress = false;
    for (auto& [id, files] : pending) {
      while (!files.empty()) {
        const auto& [seq, path] = files.front();
        auto bytes = read_file(path);
        auto file = bytes ? decode(*bytes) : Result<ChangeFile>(fail(bytes.error()));
        if (file && (file->computer != id || file->seq != seq)) file = fail("not a change file");
        if (file) {
          auto applied = apply_file(db, *file, now_ms);
          if (!applied) file = fail(applied.error());
          if (applied && *applied == Applied::waiting) break;
        }
        if (!file) {
          seen[id].unreadable.push_back(path.filename().string() + ": " + file.error());
          files.clear();
          break;
        }
        report.merged = true;
        progress = true;
        files.erase(files.begin());
      }
    }
  }
  DW_ASSIGN_OR_RETURN(auto computers,
                      db.prepare("SELECT id, name, seq, wrote_at FROM sync_computers ORDER BY name, id"));
  DW_TRY(computers.each([&](sql::Row& row) {
    FolderReport::Other other = seen[row.text("id")];
    other.id = row.text("id");
    other.name = row.text("name");
    other.wrote_at = row.i64("wrote_at");
    auto it = pending.find(other.id);
    other.in_step = other.unreadable.empty() && (it == pending.end() || it->second.empty());
    report.others.push_back(std::move(other));
    seen.erase(row.text("id"));
  }));
  // A computer none of whose files could be read yet is known by its id alone.
  for (auto& [id, other] : seen) {
    other.id = id;
    other.name = "Computer " + id.substr(0, 6);
    report.others.push_back(std::move(other));
  }
  return report;
}

}  // namespace dayweaver::sync
