#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/program_end.hpp"

namespace hk {

// The longest line a text file's reader keeps; the rest of a longer line is dropped.
inline constexpr size_t kMaxLineBytes = 4096;

// Splits text into lines. A line ends in CR LF or in LF alone; the last line may have no
// end at all (an empty last piece after a final line end is no line). A lone CR inside a
// line is kept. Lines longer than `maxLineBytes` are cut there (the rest is dropped).
std::vector<std::string> SplitLines(std::string_view text, size_t maxLineBytes = kMaxLineBytes);

// Who besides the door's users can reach a file, by its status and the group of its
// directory, under the rules the file system keeps: `privateToDoorUsers` as a lock or claim
// file must be (no one else may open it), `writtenByDoorUsersOnly` as a file the door trusts
// must be (no one else may write it).
struct FileReach {
  bool privateToDoorUsers = false;
  bool writtenByDoorUsersOnly = false;
};
FileReach ReachOf(const struct stat& st, gid_t directoryGroup);

// The directory part of a DOS name ("." when it has none), for RemoveStaleTemporaries.
std::string DosDirectory(std::string_view dosName);

// The end of a file as RewriteTail leaves it: the first `keep` bytes stay, `text` follows.
struct FileTail {
  size_t keep = 0;
  std::string text;
};

// What the file system says of a file that changes whenever its content can have changed:
// where it is (device, inode), its size and its times of change (content and status) in
// nanoseconds. A file derived from another keeps the other's stamp to know it still holds.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A regular file open for reading: its size when it was opened and any of its bytes, read
// where they are asked for, so that a file of any size is read in pieces rather than held
// whole. Reads do not move a shared position. Read failures throw RuntimeError of their class.
class FileReader {
 public:
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  FileReader(const FileReader&) = delete;
  ~FileReader();

  int64_t Size() const { return size_; }
  // The file's stamp as it is now (the file is asked again).
  FileStamp Stamp() const;
  // True when the file is a door user's and no other user may write it: what a file the
  // door trusts as its own (the player file's index) must be. Known only for files opened
  // by FileSystem::OpenReader; false otherwise.
  bool WrittenByDoorUsersOnly() const { return doorUsersOnly_; }
  // Up to `count` bytes from `offset` (fewer at the end of the file).
  std::string ReadAt(uint64_t offset, size_t count) const;
  // The bytes from `offset` to the end of the file as it is while being read, in pieces
  // of at most 64 KB.
  void ReadPieces(const std::function<void(std::string_view)>& piece, uint64_t offset = 0) const;

 private:
  friend class FileSystem;
  FileReader(int fd, bool owned);
  int fd_;
  bool owned_;
  int64_t size_ = 0;
  bool doorUsersOnly_ = false;
};

// How the door waits for a lock that another process holds. The lock is tried without
// blocking, so an uncontended lock costs no wait at all; while it stays held, `pause` is
// called for a short slice (10 ms, doubling up to 200 ms) and may end the wait: by
// throwing (the door ends when its caller is gone) or by returning false. A lock still
// held `boundMicros` after the first try, on `clock`'s monotonic time, is error 75.
struct LockWait {
  Clock* clock = nullptr;             // nullptr: the system's clock
  std::function<bool(int ms)> pause;  // empty: a plain sleep of the slice
  int64_t boundMicros = 30'000'000;
};

// DOS file names on a case-sensitive file system. A name is a DOS path: "\" and "/" are
// separators, a leading drive ("C:") is dropped, and each component is matched without
// regard to case against what exists (relative names start at the base directory). A
// component that does not exist keeps the case it was asked for, so a new file gets the
// name it was asked for. Where several entries differ only in case, one fixed rule picks
// one (a spelling made to win by PreferSpelling, else the first in byte order), and the
// choice holds for every spelling for the rest of the run; the ambiguity is noted once.
//
// The door opens only regular files, opened without blocking and checked before use:
// a FIFO, device or socket in a file's place is error 75. A symbolic link is followed
// only when it is owned by the door's effective user or by root; any other link is
// refused with error 70 and noted, so that links planted in a directory other users can
// write never lead a door run as root elsewhere.
//
// Every failure throws RuntimeError of its class: 53 file not found, 61 disk full,
// 62 input past end, 64 bad file name, 70 permission denied, 75 path/file access error,
// 76 path not found; it names the file (as notes show paths) and the system's error
// number, or why where no call failed.
class FileSystem {
 public:
  explicit FileSystem(std::string baseDir = ".");
  const std::string& BaseDir() const { return base_; }

  // Receives the notes meant for the error log (names that differ only in case, a link
  // or data file refused), one line of text each without line end; the program sets it.
  void SetNoteHandler(std::function<void(const std::string&)> handler) {
    noteHandler_ = std::move(handler);
  }
  // Hands `text` to the note handler, once a run for each `key`.
  void Note(const std::string& key, const std::string& text) const;
  // How lock waits behave (the program sets it); without it they sleep in slices on the
  // system's clock up to the same bound.
  void SetLockWait(LockWait wait) { lockWait_ = std::move(wait); }
  // Makes the components of `asWritten` (a name as the sysop wrote it, before the door
  // upper-cased it) win, for the rest of the run, over entries that differ from them only
  // in case, wherever they exist.
  void PreferSpelling(std::string_view asWritten);

  // The Linux path a DOS name stands for (through links, as asked).
  std::string Resolve(std::string_view dosName) const;
  // The path a DOS name leads to as notes show it (from the root, without control bytes);
  // the name as asked where it leads nowhere. Never throws a run-time error.
  std::string PathOf(std::string_view dosName) const;
  // Runs `body`; a run-time error it raises that names no file yet is given
  // PathOf(dosName): for what is read from a file and found wanting (one that ends too early).
  template <typename Body>
  decltype(auto) Naming(std::string_view dosName, Body&& body) const;
  // True when the name can be opened for reading and is no directory (FileExists); a
  // refused link throws its error 70 here too.
  bool Exists(std::string_view dosName) const;
  // Why the name cannot be opened for reading as a regular file: the run-time error that
  // opening it raises, with the path and the system's cause; number 0 when it opens.
  RuntimeError ReadFailure(std::string_view dosName) const;
  // Size in bytes; nothing when the file does not exist or is a directory.
  std::optional<int64_t> Size(std::string_view dosName) const;
  // The stamp of the regular file a name leads to, without opening it; nothing when it does
  // not exist (throws as Size does for anything but a regular file).
  std::optional<FileStamp> Stamp(std::string_view dosName) const;

  // The whole content (throws 53/76/70/75 when it cannot be opened); at most maxBytes.
  std::string ReadAll(std::string_view dosName, size_t maxBytes = 64u << 20) const;
  // The file's lines (SplitLines).
  std::vector<std::string> ReadLines(std::string_view dosName) const;
  // The lines of a file whose content names other paths: refused (70, noted) unless the
  // file is owned by the door's effective user or root, so that nobody else can make the
  // door write where it names.
  std::vector<std::string> ReadTrustedLines(std::string_view dosName) const;
  // The file open for reading in pieces (throws as ReadAll does).
  FileReader OpenReader(std::string_view dosName) const;

  // Replaces the file's content as one step: a temporary file in the same directory is
  // written, flushed and renamed over it, so a full disk, a crash or a killed process
  // leaves the old file or the new one, never half of one. An existing file keeps its
  // name as found, its permissions and, where the door may set them, its owner and group;
  // a new one gets 0644 less the umask. Where the directory cannot take a new file but
  // the file itself is writable, the file is rewritten in place instead: the new size is
  // reserved first, so a full disk fails before any byte changes, and a write that fails
  // puts the old bytes back (only a process killed in the middle leaves a mixed file).
  // Without `durable` nothing is flushed to the disk: the rename still replaces the file
  // whole for every reader, but a crash of the machine may leave it empty or old, which
  // suits a file that is derived from others and checked when read.
  void WriteAtomic(std::string_view dosName, std::string_view content, bool durable = true) const;
  // Appends `content` in one write at the end of the file (created when missing), without
  // any lock: the kernel keeps one write at the end whole beside other writers' writes, so
  // a log shared with others needs no lock that they could hold. A write that takes only
  // part is taken back while nothing follows it, and fails.
  void Append(std::string_view dosName, std::string_view content) const;
  // An append that may first cut off the end of the file: `tail` is given the file (empty
  // when new), reads what it needs of it and says how much of it stays and what follows.
  // A failed write puts the old content back; only the bytes the new text covers are held
  // for that, never the whole file. The caller serialises writers (a FileLock of a lock
  // file of its own, never one on the data file, which other users may be able to read).
  // Returns the file's stamp after the write.
  FileStamp RewriteTail(std::string_view dosName,
                        const std::function<FileTail(const FileReader&)>& tail) const;
  // Deletes the file (a link itself, not what it names); a missing file is no error.
  void Remove(std::string_view dosName) const;
  // Removes the temporary files of WriteAtomic (.hk<pid>-<n>.tmp) that runs of the door
  // under this user left in the directory `dosDir` when they were killed: those whose
  // process is gone. Returns how many it removed; a directory it cannot read is skipped.
  int RemoveStaleTemporaries(std::string_view dosDir) const;

 private:
  friend class FileLock;
  friend class KeyClaim;
  struct Place;
  Place Locate(std::string_view dosName, bool followLast, bool preferAsked = false) const;
  // The status of the name's own entry (a last link not followed); nothing when it or its
  // directory does not exist.
  std::optional<struct stat> EntryStatus(std::string_view dosName) const;
  std::string Match(int dir, const std::string& dirPath, const std::string& name,
                    bool preferAsked) const;
  int OpenRegular(std::string_view dosName, int flags, mode_t createMode = 0644) const;
  // OpenRegular that also says the group of the directory the file is in.
  int OpenRegularIn(std::string_view dosName, int flags, mode_t createMode,
                    gid_t* directoryGroup) const;
  struct PrivateFile;
  // Opens for reading and writing the file a lock or claim is taken on, creating it private
  // when missing; says whether it is private (PrivateFile).
  PrivateFile OpenPrivate(std::string_view dosName) const;
  // Calls `attempt` until it returns true, pausing between tries as LockWait says; error 75
  // when the bound passes first.
  void WaitBounded(const std::function<bool()>& attempt) const;
  // A path as a note shows it: from the root, without control bytes.
  std::string Shown(const std::string& path) const;

  std::string base_;
  std::function<void(const std::string&)> noteHandler_;
  LockWait lockWait_;
  // Entry chosen per directory (device and inode) and name without regard to case.
  mutable std::map<std::string, std::string> chosen_;
  mutable std::set<std::string> noted_;
  mutable bool noting_ = false;
};

// An exclusive lock on a lock file of the door's own, held for the object's life:
// serialises read-change-write sequences of several door runs on one directory. Only a
// private lock file is used: a regular file of a door user that no other user can open
// (0600, or 0660 with the directory's group); the door creates it so. It is locked by an
// open-file-description write lock over the whole file, so that a lock another user holds
// shows as what it is: door runs only ever write-lock it, a read lock is someone else's.
// A lock file that is not private, or that someone read-locks (a user who opened it before
// it was made private), is replaced by a private one: made under the name "<name>.new",
// which is locked first and so lets one replacement happen at a time, after a whole-file
// read lock on the old file has shown that no door run holds it, and renamed over it with
// its lock held. Every lock taken is checked to be on the file the name still leads to.
// The wait for a door run that holds it is the FileSystem's LockWait.
class FileLock {
 public:
  FileLock(const FileSystem& fs, std::string_view dosName);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The byte of a claim file that stands for `key`: the upper 62 bits of the key's 64-bit
// FNV-1a hash, so that any two keys share a byte with a chance of about one in 2^62.
int64_t ClaimOffset(std::string_view key);

// Runs `body`; a run-time error it raises that names no file yet is given the one
// `dosName` leads to, as notes show paths.
template <typename Body>
decltype(auto) FileSystem::Naming(std::string_view dosName, Body&& body) const {
  try {
    return std::forward<Body>(body)();
  } catch (RuntimeError& e) {
    if (e.path.empty()) e.path = PathOf(dosName);
    throw;
  }
}

// An exclusive claim on a key (a caller's name, say), tried once without waiting and held
// for the object's life. Every key is one byte of one shared claim file (ClaimOffset),
// write-locked by an open-file-description range lock: the kernel drops it when the
// descriptor closes, however the process ends (killed too), and a key never names a path,
// so one file serves every key and stays empty. The claim file must be private, as a
// FileLock's file is (created so, opened under the FileSystem's rules for regular files
// and links). A claim file that is not, or whose byte someone read-locks (door runs only
// write-lock it), is replaced by a new private one, under the FileLock `guardLock` and
// only after a whole-file read lock on the old one has shown that no claim is held on it,
// so that claims are never held on two files at once. Every claim taken is checked to be
// on the file the name still leads to.
class KeyClaim {
 public:
  enum class Outcome {
    kHeld,           // the claim is ours
    kHeldElsewhere,  // another holder has this key's claim
    kUnavailable,    // no claim could be taken for another reason (Reason() says which)
  };
  KeyClaim(const FileSystem& fs, std::string_view dosName, std::string_view key,
           std::string_view guardLock);
  ~KeyClaim();
  KeyClaim(const KeyClaim&) = delete;
  KeyClaim& operator=(const KeyClaim&) = delete;
  Outcome Result() const { return outcome_; }
  bool Held() const { return outcome_ == Outcome::kHeld; }
  // Why no claim was taken, for the error log (kUnavailable only).
  const std::string& Reason() const { return reason_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::kUnavailable;
  std::string reason_;
};

}  // namespace hk
