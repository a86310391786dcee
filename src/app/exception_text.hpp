// The text of a caught exception, for a message that reaches the page: its what(), or
// `unknown` when what was thrown is no std::exception.
//
// Thread safety: a pure function.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tw::app {

inline std::string exception_text(std::exception_ptr e, std::string_view unknown) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return std::string(unknown);
  }
}

}  // namespace tw::app
