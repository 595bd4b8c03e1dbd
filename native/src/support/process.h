#pragma once
// Starting helper programs (the file opener, the file manager) without a shell.

#include <string>
#include <vector>

#include "support/result.h"
#include "support/worker.h"

namespace dayweaver {

// Starts `argv[0]` (looked up on PATH) with exactly these arguments, no shell involved, its
// standard streams on /dev/null, and does not wait for it. A worker in `crew` reaps it; when it
// ends with a failure and `fallback` is not empty, `fallback` is started the same way. Once the
// crew stops, the worker no longer waits (nor starts the fallback). Fails with the operating
// system's text when the program cannot be started.
Status spawn_detached(Crew& crew, const std::vector<std::string>& argv, std::vector<std::string> fallback = {});

// A path as an argument that no program can read as an option: "-x" becomes "./-x".
std::string path_argument(const std::string& path);

}  // namespace dayweaver
