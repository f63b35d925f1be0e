#include <cstdio>

// Placeholder entry until the game is wired in.
int main() {
  std::puts("Split Jack is not built yet.");
  return 0;
}
