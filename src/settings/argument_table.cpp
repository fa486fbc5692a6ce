/*
 * Keeps strings in a fixed array without gaps: Set takes a used index or the first free one, and
 * Append is Set at the count.
 */
#include "settings/argument_table.h"

namespace sondrix {
namespace {
// At returns a reference, so its out-of-range case needs a string that outlives the call.
const std::string kEmpty;
}

const std::string& ArgumentTable::At(int i) const {
  if (i < 0 || i >= count_) return kEmpty;
  return entries_[i];
}

bool ArgumentTable::Append(const std::string& text) { return Set(count_, text); }

bool ArgumentTable::Set(int i, const std::string& text) {
  if (i < 0 || i > count_ || i >= kMaxArgumentEntries || text.size() > kMaxEntryChars) return false;
  entries_[i] = text;
  if (i == count_) ++count_;
  return true;
}

void ArgumentTable::Truncate(int i) {
  if (i < 0) i = 0;
  for (int k = i; k < count_; ++k) entries_[k].clear();
  if (i < count_) count_ = i;
}

}  // namespace sondrix
