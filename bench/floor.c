/* The floor of the door benchmark: the least a door could do on a pseudo-terminal.
 * Puts standard input in raw mode, draws the given screen bytes in one write, wakes once
 * a second (at each whole second, as the door does) until the first byte arrives, then
 * echoes every byte with blocking reads until end of file or a 'Q'. Its idle wake-ups are
 * the cost of a bare poll(); its echo is a read and a write. */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  static char screen[1 << 20];
  size_t n = fread(screen, 1, sizeof screen, f);
  fclose(f);
  struct termios saved, raw;
  int tty = tcgetattr(0, &saved) == 0;
  if (tty) {
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  if (write(1, screen, n) < 0) return 1;
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 1000 - (int)(now.tv_nsec / 1000000)) != 0) break;
  }
  for (;;) {
    char c;
    ssize_t r = read(0, &c, 1);
    if (r <= 0 || c == 'Q') break;
    if (write(1, &c, 1) < 0) break;
  }
  if (tty) tcsetattr(0, TCSANOW, &saved);
  return 0;
}
