#pragma once
// The text of a system error code, in one place for every module.
//
// Header-only: the desktop shell's modules use it and link none of the core's compiled code.

#include <cstring>
#include <string>

namespace dayweaver {

namespace os_error_detail {
// strerror_r comes in two forms: the GNU one answers the text (which may or may not be the
// buffer), the POSIX one fills the buffer and answers 0.
inline const char* text_of(const char* answered, const char*) { return answered; }
inline const char* text_of(int answered, const char* buffer) { return answered == 0 ? buffer : "Unknown error"; }
}  // namespace os_error_detail

// The system's description of errno value `code` ("No such file or directory"). Safe to call
// from any thread, unlike std::strerror.
inline std::string os_error(int code) {
  char buffer[256] = "";
  return os_error_detail::text_of(strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace dayweaver
