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
#define DW_TRY(expr)                                                                                             \
  do {                                                                                                           \
    if (auto dw_try_result = (expr); !dw_try_result) return ::dayweaver::fail(std::move(dw_try_result).error()); \
  } while (0)

// Declares (or assigns) `lhs` from the value of a Result-returning expression, or returns its
// error from the enclosing function, which must itself return a Result or Status:
//   DW_ASSIGN_OR_RETURN(auto statement, db.prepare(sql));
//   DW_ASSIGN_OR_RETURN(task.id, insert_task(db, title));
#define DW_ASSIGN_OR_RETURN(lhs, ...) DW_ASSIGN_OR_RETURN_(DW_RESULT_NAME_(__LINE__), lhs, __VA_ARGS__)
#define DW_ASSIGN_OR_RETURN_(result, lhs, ...)                      \
  auto result = (__VA_ARGS__);                                      \
  if (!result) return ::dayweaver::fail(std::move(result).error()); \
  lhs = std::move(*result)
#define DW_RESULT_NAME_(line) DW_RESULT_NAME_JOIN_(dw_result_, line)
#define DW_RESULT_NAME_JOIN_(a, b) a##b
