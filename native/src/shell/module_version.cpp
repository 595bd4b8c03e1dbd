// The version each module answers to the one loading it (shell.h, kVersionSymbol). Built into
// both modules; the version is the build's.
#include "shell/shell.h"

extern "C" __attribute__((visibility("default"))) const char* dayweaver_module_version() { return DAYWEAVER_VERSION; }
