// Early return for std::expected: the error of a step that failed becomes the error of the
// function running it, without the "if (!x) return std::unexpected(x.error())" each time.
//
//   TW_TRY(auto config, app_config_from_json(value));   // declares `config` from the value
//   TW_TRY(record.id, read_id(value));                  // assigns to an existing lvalue
//   TW_TRY_VOID(state.config.write());                  // a step with no value
//
// The enclosing function returns a std::expected whose error type can be made from the step's
// (std::string from std::string, in this code). The step is evaluated once; its value is moved
// out. TW_TRY declares a hidden variable in the enclosing scope, so it is a statement of its
// own: not the body of an unbraced if or loop.
#pragma once

#include <expected>
#include <utility>

#define TW_EXPECTED_CONCAT_INNER(a, b) a##b
#define TW_EXPECTED_CONCAT(a, b) TW_EXPECTED_CONCAT_INNER(a, b)

#define TW_TRY_IMPL(tmp, lhs, ...)                                                \
  auto tmp = (__VA_ARGS__);                                                       \
  if (!tmp.has_value()) [[unlikely]] return std::unexpected(std::move(tmp).error()); \
  lhs = std::move(tmp).value()

#define TW_TRY(lhs, ...) TW_TRY_IMPL(TW_EXPECTED_CONCAT(tw_try_, __COUNTER__), lhs, __VA_ARGS__)

#define TW_TRY_VOID(...)                                                                       \
  do {                                                                                         \
    if (auto tw_try_void = (__VA_ARGS__); !tw_try_void.has_value()) [[unlikely]] {             \
      return std::unexpected(std::move(tw_try_void).error());                                  \
    }                                                                                          \
  } while (false)
