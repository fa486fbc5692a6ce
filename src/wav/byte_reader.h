// A small source of header bytes: a file, a stream (standard input) or a
// block of memory. The header reader works only through it, so tests and the
// fuzzer can feed it from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace sondrix {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to size bytes; fewer only at the end of the input or on an error.
  virtual size_t Read(void* data, size_t size) = 0;
  // False for a stream: what was read is gone.
  virtual bool CanSeek() const = 0;
  // Moves to an absolute offset (seekable readers only).
  virtual bool SeekTo(uint64_t offset) = 0;
  // Passes over count bytes (a seek, or reading and dropping them on a
  // stream). False when fewer than count bytes are left.
  virtual bool Skip(uint64_t count) = 0;
  // Bytes left behind the current position; -1 when that cannot be known
  // (a pipe).
  virtual int64_t Remaining() const = 0;
};

// An open file or stream; the handle stays owned by the caller.
class FileByteReader : public ByteReader {
 public:
  FileByteReader(FileHandle file, bool seekable) : file_(file), seekable_(seekable) {}
  size_t Read(void* data, size_t size) override;
  bool CanSeek() const override { return seekable_; }
  bool SeekTo(uint64_t offset) override;
  bool Skip(uint64_t count) override;
  // Known for a regular file, also one that standard input was redirected from.
  int64_t Remaining() const override;
  // A read failed before a single byte came in: a name that opens but
  // cannot be read at all (a directory on POSIX).
  bool Unreadable() const { return read_error_ && bytes_read_ == 0; }

 private:
  FileHandle file_;
  bool seekable_;
  bool read_error_ = false;
  uint64_t bytes_read_ = 0;
};

// Bytes in memory, read like a file (seekable) or like a stream.
class MemoryByteReader : public ByteReader {
 public:
  MemoryByteReader(const void* data, size_t size, bool seekable)
      : data_(static_cast<const uint8_t*>(data)), size_(size), seekable_(seekable) {}
  size_t Read(void* data, size_t size) override;
  bool CanSeek() const override { return seekable_; }
  bool SeekTo(uint64_t offset) override;
  bool Skip(uint64_t count) override;
  // Like a file when seekable, like a pipe when not.
  int64_t Remaining() const override {
    return seekable_ ? static_cast<int64_t>(size_ - pos_) : -1;
  }
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool seekable_;
};

}  // namespace sondrix
