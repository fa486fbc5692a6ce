// The argument table the parser matches options against: entry 0 is the
// program name, options follow, the last two entries are the input and
// output names. Limits are enforced here and nowhere else.
#pragma once

#include <string>

namespace sondrix {

constexpr int kMaxArgumentEntries = 256;
constexpr size_t kMaxEntryChars = 255;
constexpr size_t kMaxExpansionChars = 4095;  // settings-file / mapped text

class ArgumentTable {
 public:
  // Entry i, or "" for an entry past the last one in use (or past the table).
  const std::string& At(int i) const;
  int Count() const { return count_; }
  bool Full() const { return count_ >= kMaxArgumentEntries; }
  // Appends an entry; false when the table is full or the text is longer than
  // kMaxEntryChars (nothing is stored then).
  bool Append(const std::string& text);
  // Sets entry i (i <= Count(); extends the count by one when i == Count()).
  bool Set(int i, const std::string& text);
  // Drops entries from i on.
  void Truncate(int i);

 private:
  std::string entries_[kMaxArgumentEntries];
  int count_ = 0;
};

}  // namespace sondrix
