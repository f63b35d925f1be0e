/* The caller's side of one run of the door benchmark, so that no interpreter stands in
 * the timed paths. Starts the program with posix_spawn on a new pseudo-terminal (stdin,
 * stdout and stderr on its slave side, in a new session), answers every cursor-position
 * request at once, and measures:
 *   startup_us     from just before posix_spawn to the last of the first MENU_BYTES bytes
 *   menu_writes    write calls (/proc/PID/io syscw) from the last cursor-position request
 *                  (from the start for a program that asks none) to that moment
 *   idle_cpu_ns    CPU time (/proc/PID/schedstat) over IDLE_MS at the menu, and
 *   idle_wakeups   the voluntary context switches in that window
 *   echo_ns        for each of KEYS keys, from writing the key to reading its echo
 *   rss_kb         the peak resident memory (VmHWM)
 * and prints them as "name value" lines ("echo_ns" once per key) on standard output.
 *
 * Usage: bench-caller MENU_BYTES IDLE_MS KEYS KEY PROGRAM [ARGS...] */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* The value after `key` in /proc/PID/<file> ("key: value" or "key:\tvalue kB"); -1 when
 * it is not there. */
static long long proc_field(pid_t pid, const char* file, const char* key) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  long long v = -1;
  size_t n = strlen(key);
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, key, n) == 0 && line[n] == ':') {
      v = atoll(line + n + 1);
      break;
    }
  }
  fclose(f);
  return v;
}

static long long cpu_ns(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  long long v = -1;
  if (fscanf(f, "%lld", &v) != 1) v = -1;
  fclose(f);
  return v;
}

static int master = -1;
static pid_t child = -1;
static long long writes_at_query = 0;
static char tail[4]; /* the last bytes read, for a request split between two reads */
static size_t tail_len = 0;

/* Reads what the program sent within `timeout_ms`, answering cursor-position requests;
 * returns the bytes read (0 on a timeout, -1 at the end of the line). `seen` is set when
 * byte `want` (if >= 0) was among them. */
static ssize_t pump(int timeout_ms, int want, int* seen) {
  struct pollfd p = {master, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return 0;
  char buf[65536];
  ssize_t n = read(master, buf, sizeof buf);
  if (n <= 0) return n < 0 && errno == EINTR ? 0 : -1;
  char joined[sizeof tail + sizeof buf];
  memcpy(joined, tail, tail_len);
  memcpy(joined + tail_len, buf, (size_t)n);
  size_t len = tail_len + (size_t)n;
  for (size_t i = 0; i + 4 <= len; ++i) {
    if (memcmp(joined + i, "\x1b[6n", 4) == 0) {
      writes_at_query = proc_field(child, "io", "syscw");
      if (write(master, "\x1b[1;1R", 6) != 6) return -1;
      i += 3;
    }
  }
  tail_len = len < 3 ? len : 3;
  memcpy(tail, joined + len - tail_len, tail_len);
  if (seen && want >= 0 && memchr(buf, want, (size_t)n)) *seen = 1;
  return n;
}

/* Reads until nothing comes for `ms`. */
static void quiet(int ms) {
  while (pump(ms, -1, NULL) > 0) {
  }
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fputs("usage: bench-caller MENU_BYTES IDLE_MS KEYS KEY PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const long long menu_bytes = atoll(argv[1]);
  const int idle_ms = atoi(argv[2]);
  const int keys = atoi(argv[3]);
  const char key = argv[4][0];

  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  const char* slave_name = ptsname(master);
  int slave = slave_name ? open(slave_name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) return 1;

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, slave, 0);
  posix_spawn_file_actions_adddup2(&fa, slave, 1);
  posix_spawn_file_actions_adddup2(&fa, slave, 2);
  posix_spawn_file_actions_addclose(&fa, master);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  const long long t0 = now_ns();
  if (posix_spawn(&child, argv[5], &fa, &attr, argv + 5, environ) != 0) return 1;
  close(slave);
  long long got = 0;
  while (got < menu_bytes) {
    ssize_t n = pump(10000, -1, NULL);
    if (n <= 0) {
      fputs("bench-caller: no complete first screen\n", stderr);
      kill(child, SIGKILL);
      return 1;
    }
    got += n;
  }
  const long long t1 = now_ns();
  const long long writes = proc_field(child, "io", "syscw");
  printf("startup_us %.1f\n", (t1 - t0) / 1e3);
  printf("menu_writes %lld\n", writes - writes_at_query);
  quiet(200);

  const long long cpu0 = cpu_ns(child),
                  sw0 = proc_field(child, "status", "voluntary_ctxt_switches");
  const long long w0 = now_ns();
  struct timespec idle = {idle_ms / 1000, (idle_ms % 1000) * 1000000L};
  while (nanosleep(&idle, &idle) != 0 && errno == EINTR) {
  }
  const long long cpu1 = cpu_ns(child),
                  sw1 = proc_field(child, "status", "voluntary_ctxt_switches");
  const long long w1 = now_ns();
  printf("idle_cpu_ns %lld\nidle_wakeups %lld\nidle_ns %lld\n", cpu1 - cpu0, sw1 - sw0, w1 - w0);

  for (int i = 0; i < keys; ++i) {
    int seen = 0;
    const long long k0 = now_ns();
    if (write(master, &key, 1) != 1) return 1;
    while (!seen) {
      if (pump(10000, key, &seen) <= 0) {
        fputs("bench-caller: no echo\n", stderr);
        kill(child, SIGKILL);
        return 1;
      }
    }
    printf("echo_ns %lld\n", now_ns() - k0);
    quiet(10);
  }
  printf("rss_kb %lld\n", proc_field(child, "status", "VmHWM"));
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
  return 0;
}
