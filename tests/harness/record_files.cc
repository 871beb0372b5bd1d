/*
 * Checks record files by reading each one whole into memory, testing its size against the record
 * size, and then decoding it record by record. The first problem found ends the check with a
 * message naming the place. Decoded records are handed out through an optional vector as the scan
 * goes, so after a failure it holds those that came before the bad one.
 */
#include "tests/harness/record_files.h"

#include <set>
#include <span>

namespace e2e {

namespace {

using platform::testing::record_at;
using platform::testing::slurp;

// The range must lie inside `b`, since the indexing is unchecked; the caller's size test ensures
// that.
bool all_bytes(const std::string& b, size_t at, size_t size, char fill) {
  for (size_t i = at; i < at + size; ++i)
    if (b[i] != fill) return false;
  return true;
}

}  // namespace

::testing::AssertionResult door_users_sound(const std::string& path,
                                            std::vector<formats::DoorUserRecord>* users) {
  // Two records are the least a file can hold, one for each sentinel; such a file has no users and
  // passes.
  const size_t n = formats::kDoorUserSize;
  std::string b = slurp(path);
  if (b.size() < 2 * n || b.size() % n != 0)
    return ::testing::AssertionFailure() << path << " holds " << b.size() << " bytes";
  if (!all_bytes(b, 0, n, '\0') || !all_bytes(b, b.size() - n, n, '\xFF'))
    return ::testing::AssertionFailure() << path << " lacks its sentinels";
  std::set<std::string> names;
  std::string last;
  // Starts behind the first sentinel and stops before the last: with four records of n bytes it
  // visits n and 2n.
  for (size_t at = n; at + n < b.size(); at += n) {
    auto r = formats::decode_door_user(record_at(b, at, n));
    if (!r) return ::testing::AssertionFailure() << path << ": record at " << at << " is corrupt";
    if (r->name < last)
      return ::testing::AssertionFailure() << path << ": " << r->name << " after " << last;
    // Equal names pass the order test above, which rejects only a smaller one, so duplicates are
    // caught here.
    if (!names.insert(r->name).second)
      return ::testing::AssertionFailure() << path << ": " << r->name << " twice";
    last = r->name;
    if (users) users->push_back(*r);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult message_base_sound(const std::string& dir,
                                              std::vector<formats::HudsonHeader>* headers) {
  std::string h = slurp(dir + "/MSGHDR.BBS");
  std::string t = slurp(dir + "/MSGTOIDX.BBS");
  const size_t hs = formats::kHudsonHeaderSize, ts = formats::kHudsonToIndexSize;
  // Whole records are required first, so that the divisions are exact and the counts comparable.
  // Two empty files pass.
  if (h.size() % hs != 0 || t.size() % ts != 0 || h.size() / hs != t.size() / ts)
    return ::testing::AssertionFailure()
           << "MSGHDR.BBS holds " << h.size() << " bytes, MSGTOIDX.BBS " << t.size();
  for (size_t at = 0; at < h.size(); at += hs) {
    auto r = formats::decode_hudson_header(record_at(h, at, hs));
    if (!r) return ::testing::AssertionFailure() << "header at " << at << " is corrupt";
    if (headers) headers->push_back(*r);
  }
  for (size_t at = 0; at < t.size(); at += ts)
    if (!formats::decode_hudson_to_index(record_at(t, at, ts)))
      return ::testing::AssertionFailure() << "to-index entry at " << at << " is corrupt";
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
