/*
 * Turns the configuration text into a ServeConfig, or into a message saying what is wrong.
 * ReadServeConfig takes one line at a time, and the first error ends the reading. Keys before the
 * first `[board TAG]` line set the server's own values, and those after it belong to the latest
 * board. Once the lines are read, it resolves paths, fills in defaults that depend on other
 * settings, and checks that each board is complete. Addresses go through CanonicalAddress, so that
 * equal ones have equal text.
 */
#include "serve/serve_config.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <string>

#include "serve/secret_hash.hpp"

namespace hk::serve {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Dropping '\r' lets a file with CRLF line ends read the same.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Takes the value only when all of it is a number: "12x" stops early, a leading '+' or blank is
// not accepted, and an overflow sets `ec`. `out` is written only on success.
bool Number(std::string_view v, int lo, int hi, int& out) {
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) return false;
  out = n;
  return true;
}

// The allowed characters leave out '@', '[' and ']', which set the tag apart from the name in a
// recorded caller name.
bool FitTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 12) return false;
  for (const char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// A relative value is taken from the configuration file's directory, not the working directory:
// "game" in "/etc/door.conf" gives "/etc/game". A configPath without a slash gives "./game".
std::string Directory(std::string_view value, const std::string& configPath) {
  if (value.starts_with("/")) return std::string(value);
  const size_t slash = configPath.rfind('/');
  const std::string base = slash == std::string::npos ? "." : configPath.substr(0, slash);
  return base + "/" + std::string(value);
}

// "KIND ADDRESS:PORT", "KIND [V6]:PORT" or "KIND PORT".
bool ReadListen(std::string_view v, Listen& l, std::string& why) {
  const size_t blank = v.find(' ');
  if (blank == std::string_view::npos) {
    why = "listen wants a kind (rlogin or telnet) and an address and port";
    return false;
  }
  l.kind = std::string(v.substr(0, blank));
  if (l.kind != "rlogin" && l.kind != "telnet") {
    why = "listen kind " + l.kind + " is neither rlogin nor telnet";
    return false;
  }
  std::string_view where = Trim(v.substr(blank + 1));
  std::string_view port = where;
  // Stands when only a port is given: every IPv4 address.
  l.address = "0.0.0.0";
  // The last colon is the one before the port, since an IPv6 address has colons of its own:
  // "[::1]:5513" gives "::1" and 5513.
  const size_t colon = where.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view address = where.substr(0, colon);
    if (address.starts_with("[") && address.ends_with("]"))
      address = address.substr(1, address.size() - 2);
    l.address = CanonicalAddress(address);
    // An empty address, as in ":5513", fails here too; listening everywhere is written as a port
    // alone or as a zero address.
    if (l.address.empty()) {
      why = "listen address " + std::string(address) + " is no numeric address";
      return false;
    }
    port = where.substr(colon + 1);
  }
  if (!Number(port, 1, 65535, l.port)) {
    why = "listen port " + std::string(port) + " is not 1-65535";
    return false;
  }
  return true;
}

}  // namespace

bool ServeConfig::AnyPlainSecret() const {
  for (const Board& b : boards)
    if (!b.secretIsHash) return true;
  return false;
}

// Parses and prints the address again, so different spellings end up alike: "0:0:0:0:0:0:0:1"
// becomes "::1". Host names are not looked up and give an empty result.
std::string CanonicalAddress(std::string_view text) {
  // inet_pton needs a terminated text, which a string_view does not promise.
  const std::string s(text);
  in_addr v4{};
  in6_addr v6{};
  char out[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
  if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return {};
  // A mapped address holds the IPv4 address in the last 4 of its 16 bytes, from offset 12.
  // Unwrapping it lets an IPv4 peer seen through an IPv6 socket equal its plain form.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, &v6.s6_addr[12], 4);
    return inet_ntop(AF_INET, &v4, out, sizeof out);
  }
  return inet_ntop(AF_INET6, &v6, out, sizeof out);
}

std::optional<ServeConfig> ReadServeConfig(std::string_view text, const std::string& path,
                                           std::string& why) {
  ServeConfig c;
  std::string gameRaw, nodeRaw;
  // Null until the first section, which is how a line is known to be the server's. It points into
  // c.boards, where push_back may move the elements, so it must be set again after each push.
  Board* board = nullptr;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    why = lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " + what : what;
    return std::nullopt;
  };
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    // The last line may lack a newline: find gives npos, the line is all that is left, and
    // emptying `text` ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (!line.starts_with("[board ") || !line.ends_with("]"))
        return fail("a section is [board TAG]");
      // 7 is the length of "[board ", and the 8 taken off also counts the "]". "[board AB]" has 10
      // characters, so 2 are left: "AB".
      const std::string tag(Trim(line.substr(7, line.size() - 8)));
      if (!FitTag(tag)) return fail("a board's tag is 1-12 letters, digits, - or _");
      for (const Board& b : c.boards)
        if (b.tag == tag) return fail("board " + tag + " appears twice");
      Board b;
      b.tag = tag;
      // The tag serves as the shown name until a `name` line replaces it.
      b.name = tag;
      c.boards.push_back(b);
      board = &c.boards.back();
      continue;
    }
    // Splits at the first '=' only, because a value may hold more of them, as an Argon2 hash text
    // does in "v=" and "m=".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("a setting is key = value");
    const std::string key(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (board) {
      if (key == "address") {
        const std::string a = CanonicalAddress(value);
        if (a.empty()) return fail("address " + std::string(value) + " is no numeric address");
        // Repeated address lines add up, whereas for the other board keys the last line wins.
        board->addresses.push_back(a);
      } else if (key == "secret_hash") {
        if (!LooksLikeSecretHash(value))
          return fail("secret_hash is the text splitjack serve --hash-secret prints");
        // The secret and its flag are set together, here and under `secret`, so whichever line
        // comes last decides how the secret is compared.
        board->secret = std::string(value);
        board->secretIsHash = true;
      } else if (key == "secret") {
        if (value.empty()) return fail("an empty secret");
        board->secret = std::string(value);
        board->secretIsHash = false;
      } else if (key == "fields") {
        if (value == "secret,name") {
          board->secretInClientUser = true;
        } else if (value == "name,secret") {
          board->secretInClientUser = false;
        } else {
          return fail("fields is secret,name or name,secret");
        }
      } else if (key == "name_prefix") {
        // The value has been trimmed, so a prefix cannot end in a blank.
        board->namePrefix = std::string(value);
      } else if (key == "name") {
        if (value.empty() || value.size() > 60) return fail("a board's name is 1-60 characters");
        board->name = std::string(value);
      } else {
        return fail("unknown board setting " + key);
      }
      continue;
    }
    if (key == "game") {
      // Kept raw until the end, when the paths are resolved together and the node directory can
      // fall back on the game directory.
      gameRaw = std::string(value);
    } else if (key == "node_directory") {
      nodeRaw = std::string(value);
    } else if (key == "nodes") {
      if (!Number(value, 1, 999, c.nodes)) return fail("nodes is 1-999");
    } else if (key == "minutes") {
      if (!Number(value, 1, 1440, c.minutes)) return fail("minutes is 1-1440");
    } else if (key == "grace") {
      if (!Number(value, 0, 86400, c.graceSeconds)) return fail("grace is 0-86400 seconds");
    } else if (key == "hangup_seconds") {
      if (!Number(value, 1, 3600, c.hangupSeconds)) return fail("hangup_seconds is 1-3600");
    } else if (key == "login_seconds") {
      if (!Number(value, 5, 3600, c.loginSeconds)) return fail("login_seconds is 5-3600");
    } else if (key == "telnet_tag") {
      if (!FitTag(value)) return fail("telnet_tag is 1-12 letters, digits, - or _");
      c.telnetTag = std::string(value);
    } else if (key == "accounts") {
      if (value.empty()) return fail("accounts names a file");
      c.accountsPath = std::string(value);
    } else if (key == "handshake_seconds") {
      if (!Number(value, 1, 60, c.handshakeSeconds)) return fail("handshake_seconds is 1-60");
    } else if (key == "pending") {
      if (!Number(value, 1, 10000, c.maxPending)) return fail("pending is 1-10000");
    } else if (key == "pending_per_address") {
      if (!Number(value, 1, 10000, c.maxPendingPerAddress))
        return fail("pending_per_address is 1-10000");
    } else if (key == "failures_per_address") {
      if (!Number(value, 1, 100000, c.failuresPerAddress))
        return fail("failures_per_address is 1-100000");
    } else if (key == "failure_window_seconds") {
      if (!Number(value, 1, 86400, c.failureWindowSeconds))
        return fail("failure_window_seconds is 1-86400");
    } else if (key == "door_code") {
      c.doorCode = std::string(value);
    } else if (key == "sysop") {
      // The first word is the first name and the rest the last: "Big Bad Wolf" gives "Big" and
      // "Bad Wolf". A single word leaves the last name empty.
      const size_t blank = value.find(' ');
      c.sysopFirst = std::string(value.substr(0, blank));
      c.sysopLast = blank == std::string_view::npos ? "" : std::string(Trim(value.substr(blank)));
    } else if (key == "user") {
      c.user = std::string(value);
    } else if (key == "door") {
      if (!value.starts_with("/")) return fail("door is an absolute path");
      c.door = std::string(value);
    } else if (key == "caller_name") {
      if (value == "name@tag") {
        c.callerForm = CallerForm::nameAtTag;
      } else if (value == "[tag]name") {
        c.callerForm = CallerForm::tagInBrackets;
      } else {
        return fail("caller_name is name@tag or [tag]name");
      }
    } else if (key == "listen") {
      Listen l;
      std::string lwhy;
      if (!ReadListen(value, l, lwhy)) return fail(lwhy);
      c.listens.push_back(l);
    } else {
      return fail("unknown setting " + key);
    }
  }
  // The checks below concern the whole file, so their messages must not blame the last line read.
  lineNumber = 0;
  if (gameRaw.empty()) return fail("no game directory (game = DIRECTORY)");
  c.gameDirectory = Directory(gameRaw, path);
  c.nodeDirectory = nodeRaw.empty() ? c.gameDirectory + "/nodes" : Directory(nodeRaw, path);
  // Used only when no listen line was given; a single one replaces this default.
  if (c.listens.empty()) c.listens.push_back(Listen{"rlogin", "0.0.0.0", 5513});
  // The accounts beside the game directory by default: /var/lib/splitjack/game gives
  // /var/lib/splitjack/accounts.
  if (c.accountsPath.empty()) {
    // Trailing slashes come off first: "/srv/game/" must give "/srv/accounts", while cutting at
    // its last slash would give a file inside the game directory.
    std::string parent = c.gameDirectory;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    // For a directory right under the root, such as "/game", the parent is left empty so that the
    // result is "/accounts" and not "//accounts".
    parent = slash == std::string::npos ? "." : slash == 0 ? "" : parent.substr(0, slash);
    c.accountsPath = parent + "/accounts";
  } else {
    c.accountsPath = Directory(c.accountsPath, path);
  }
  // A section has no closing line, so only here is it known whether a board got its secret and an
  // address.
  for (const Board& b : c.boards) {
    if (b.tag == c.telnetTag) return fail("board " + b.tag + " has the telnet players' tag");
    if (b.secret.empty()) return fail("board " + b.tag + " has no secret_hash (or secret)");
    if (b.addresses.empty()) return fail("board " + b.tag + " has no address");
  }
  return c;
}

}  // namespace hk::serve
