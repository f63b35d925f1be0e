#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// The longest line a text file's reader keeps; the rest of a longer line is dropped.
inline constexpr size_t kMaxLineBytes = 4096;

// Splits text into lines. A line ends in CR LF or in LF alone; the last line may have no
// end at all (an empty last piece after a final line end is no line). A lone CR inside a
// line is kept. Lines longer than `maxLineBytes` are cut there (the rest is dropped).
std::vector<std::string> SplitLines(std::string_view text, size_t maxLineBytes = kMaxLineBytes);

// The end of a file as RewriteTail leaves it: the first `keep` bytes stay, `text` follows.
struct FileTail {
  size_t keep = 0;
  std::string text;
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
  // Up to `count` bytes from `offset` (fewer at the end of the file).
  std::string ReadAt(uint64_t offset, size_t count) const;
  // The bytes from `offset` to the end of the file as it is while being read, in pieces
  // of at most 64 KB.
  void ReadPieces(const std::function<void(std::string_view)>& piece, uint64_t offset = 0) const;

 private:
  friend class FileSystem;
  FileReader(int fd, std::string path, bool owned);
  int fd_;
  bool owned_;
  std::string path_;
  int64_t size_ = 0;
};

// DOS file names on a case-sensitive file system. A name is a DOS path: "\" and "/" are
// separators, a leading drive ("C:") is dropped, and each component is matched without
// regard to case against what exists (relative names start at the base directory). A
// component that does not exist keeps the case it was asked for, so a new file gets the
// name it was asked for. Every failure throws RuntimeError of its class:
// 53 file not found, 61 disk full, 62 input past end, 64 bad file name,
// 70 permission denied, 75 path/file access error, 76 path not found.
class FileSystem {
 public:
  explicit FileSystem(std::string baseDir = ".");
  const std::string& BaseDir() const { return base_; }

  // The Linux path a DOS name stands for.
  std::string Resolve(std::string_view dosName) const;
  // True when the name is a regular file that can be opened for reading.
  bool Exists(std::string_view dosName) const;
  // Size in bytes; -1 when the file does not exist.
  int64_t Size(std::string_view dosName) const;

  // The whole content (throws 53/76/70/75 when it cannot be opened); at most maxBytes.
  std::string ReadAll(std::string_view dosName, size_t maxBytes = 64u << 20) const;
  // The file's lines (SplitLines).
  std::vector<std::string> ReadLines(std::string_view dosName) const;
  // The file open for reading in pieces (throws as ReadAll does).
  FileReader OpenReader(std::string_view dosName) const;

  // Replaces the file's content as one step: a temporary file in the same directory is
  // written, flushed and renamed over it, so a full disk, a crash or a killed process
  // leaves the old file or the new one, never half of one. An existing file keeps its
  // permissions (and its name as found); a new one gets 0644 less the umask. Without
  // `durable` nothing is flushed to the disk: the rename still replaces the file whole
  // for every reader, but a crash of the machine may leave it empty or old, which suits
  // a file that is derived from others and checked when read.
  void WriteAtomic(std::string_view dosName, std::string_view content, bool durable = true) const;
  // Appends under an exclusive lock (the file is created when missing).
  void Append(std::string_view dosName, std::string_view content) const;
  // An append that may first cut off the end of the file, under the same lock: `tail`
  // is given the file (empty when new), reads what it needs of it and says how much of it
  // stays and what follows. A failed write puts the old content back; only the bytes the
  // new text covers are held for that, never the whole file.
  void RewriteTail(std::string_view dosName,
                   const std::function<FileTail(const FileReader&)>& tail) const;
  // Deletes the file; a missing file is no error.
  void Remove(std::string_view dosName) const;

 private:
  std::string base_;
};

// An exclusive advisory lock on a file (created when missing), held for the object's
// life: serialises read-change-write sequences of several door runs on one directory.
class FileLock {
 public:
  FileLock(const FileSystem& fs, std::string_view dosName);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace hk
