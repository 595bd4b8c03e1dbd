#pragma once
// Expected failures are values: the error is the exact text the user (or the MCP client) sees.

#include <expected>
#include <string>

namespace dayweaver {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace dayweaver

// Returns the error of a Result-returning expression from the enclosing function.
// The enclosing function must itself return a Result or Status.
#define DW_TRY(expr)                                         \
  do {                                                       \
    if (auto dw_try_result = (expr); !dw_try_result)         \
      return ::dayweaver::fail(std::move(dw_try_result).error()); \
  } while (0)
