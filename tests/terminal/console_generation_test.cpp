/*
 * Runs a table of console operations, each on a fresh Console: setUp prepares the screen, the
 * image and generation are recorded, op runs, and both are compared with the record. The image and
 * the generation must agree on whether anything changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal/console.hpp"

namespace hk {
namespace {

// A view redraws only when the console's generation has moved on, so every change of the
// image must move it; writing what is already there (the status line's redraws, the input
// loop's cursor) should not.
TEST(ConsoleGeneration, EveryChangeOfTheImageIsSeenAndARewriteIsNot) {
  // `changes` is the expected answer for the image and the generation alike; `what` names the case
  // in a failure message.
  struct Case {
    const char* what;
    std::function<void(Console&)> setUp;
    std::function<void(Console&)> op;
    bool changes;
  };
  const auto none = [](Console&) {};
  // The image includes the cursor, so a case about cells must keep it still: "text\r" brings it
  // back to column 1, and the clear or erase then changes cells alone.
  const Case cases[] = {
      {"a cell written anew", none, [](Console& c) { c.PutCell(3, 4, 'x', 0x1E); }, true},
      {"a cell written as it was", [](Console& c) { c.PutCell(3, 4, 'x', 0x1E); },
       [](Console& c) { c.PutCell(3, 4, 'x', 0x1E); }, false},
      {"the cursor set where it is", [](Console& c) { c.SetCursor(5, 6); },
       [](Console& c) { c.SetCursor(5, 6); }, false},
      {"the cursor moved", none, [](Console& c) { c.SetCursor(5, 6); }, true},
      {"a character typed over the same character (the cursor moves on)",
       [](Console& c) {
         c.Write("a");
         // Back at 1,1, the second "a" rewrites an equal cell, so the cursor's step is the only
         // change.
         c.SetCursor(1, 1);
       },
       [](Console& c) { c.Write("a"); }, true},
      {"the screen cleared with the cursor already home", [](Console& c) { c.Write("text\r"); },
       [](Console& c) { c.Write("\x1B[2J"); }, true},
      {"the window cleared with the cursor already home", [](Console& c) { c.Write("text\r"); },
       [](Console& c) { c.ClearWindow(); }, true},
      {"a line erased", [](Console& c) { c.Write("text\r"); },
       [](Console& c) { c.Write("\x1B[K"); }, true},
      {"the window scrolled at its last row",
       [](Console& c) {
         // Text in the top row makes the scroll visible; scrolling a blank window would leave the
         // image as it was.
         c.Write("top");
         c.SetCursor(23, 1);
       },
       [](Console& c) { c.Write("\n"); }, true},
  };
  for (const Case& k : cases) {
    Console c;
    k.setUp(c);
    // A copy, since op alters the console's own image.
    const ScreenImage before = c.Image();
    const uint64_t generation = c.Generation();
    k.op(c);
    // This checks the table's claim against the image itself, so a wrong entry is not blamed on
    // the counter.
    EXPECT_EQ(c.Image() != before, k.changes) << k.what;
    EXPECT_EQ(c.Generation() != generation, k.changes) << k.what;
  }
}

}  // namespace
}  // namespace hk
