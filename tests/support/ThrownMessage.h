// The message of an exception a test expects.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Runs Action and returns the message of the TError it throws, or nothing when it throws none.
// Any other exception passes through and fails the test.
template <typename TError>
std::optional<std::string> ThrownMessage(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const TError& Error) {
    return std::string(Error.what());
  }
  return std::nullopt;
}
