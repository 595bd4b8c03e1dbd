// Writing a text file the user chose, without ever leaving it half-written.
#include <cerrno>

#include "reports/reports.h"
#include "support/files.h"
#include "support/os_error.h"
#include "support/paths.h"

namespace dayweaver::reports {

Status save_text_file(const std::string& path, std::string_view contents) {
  const std::string failed = "Couldn't save the file: ";
  if (path.empty()) return fail(failed + os_error(ENOENT));
  if (!is_whole_path(path)) return fail(failed + os_error(EINVAL));
  if (Status saved = files::replace_file(path, contents); !saved) return fail(failed + saved.error());
  return {};
}

}  // namespace dayweaver::reports
