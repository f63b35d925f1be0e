#pragma once

#include <gtest/gtest.h>

#include "platform/program_end.hpp"

namespace hk::test {

template <typename F>
int ExpectProgramEnd(F&& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -999;
}

}  // namespace hk::test
