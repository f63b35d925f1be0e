/*
 * Runs a test body and hands back the exit code RunDoor gives for the way it ended.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>

#include "door/run_door.hpp"

namespace hk::test {

template <typename F>
int ExpectProgramEnd(Door& door, F&& body) {
  bool returned = false;
  const int code = RunDoor(door, [&](Door&) {
    if constexpr (std::is_same_v<decltype(body()), BodyEnd>) {
      return body();
    } else {
      body();
      // Not reached when body() throws, so the flag stays false for a thrown ending.
      returned = true;
      return BodyEnd::Close;
    }
  });
  if (!returned) return code;
  ADD_FAILURE() << "the program did not end";
  return -999;
}

template <typename F>
int EndingCode(Door& door, F&& body) {
  std::exception_ptr ending;
  try {
    body();
    return -1;
  } catch (...) {
    ending = std::current_exception();
  }
  // The body is not run again: its saved exception is rethrown where RunDoor can catch it.
  return RunDoor(door, [&](Door&) -> BodyEnd { std::rethrow_exception(ending); });
}

}  // namespace hk::test
