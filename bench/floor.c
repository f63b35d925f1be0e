/* The floor of the door benchmark: the least a door could do on a pseudo-terminal.
 * Puts standard input in raw mode, draws the given screen bytes in one write, then
 * echoes every byte with blocking reads until end of file or a 'Q'. */
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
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
    char c;
    ssize_t r = read(0, &c, 1);
    if (r <= 0 || c == 'Q') break;
    if (write(1, &c, 1) < 0) break;
  }
  if (tty) tcsetattr(0, TCSANOW, &saved);
  return 0;
}
