#pragma once
// Handing a file to the desktop: opening it with the application the user chose for its kind,
// and showing it in the file manager. Each platform's way is written here, so that the commands
// that ask for it carry none.
//
// Threads: any; the helper program is started at once and reaped by a worker in the caller's
// crew.

#include <filesystem>

#include "support/result.h"
#include "support/worker.h"

namespace dayweaver {

// Opens `path` with the desktop's application for it. Fails with the operating system's text
// when the opener cannot be started.
Status open_with_desktop(Crew& crew, const std::filesystem::path& path);

// Shows `path` selected in its folder in the file manager; where no file manager answers, opens
// the folder instead.
Status reveal_in_file_manager(Crew& crew, const std::filesystem::path& path);

}  // namespace dayweaver
