#include "maildoor/bundle/read_marks.h"

#include <algorithm>
#include <memory>
#include <span>

#include "formats/hudson.h"

namespace maildoor::bundle {
namespace {

using formats::kHudsonHeaderSize;
using formats::kHudsonToIndexSize;
using platform::FileError;

// Writes each unbroken stretch of `records` (ascending record numbers, each held in `buf`, which
// was read from record `first` on) with one write.
std::expected<void, FileError> write_stretches(platform::File& f, uint32_t first,
                                               std::span<const std::byte> buf,
                                               const std::vector<uint32_t>& records, size_t size) {
  for (size_t i = 0; i < records.size();) {
    size_t end = i + 1;
    while (end < records.size() && records[end] == records[end - 1] + 1) ++end;
    const size_t rel = records[i] - first;
    auto w = f.write_at(uint64_t{records[i]} * size, buf.subspan(rel * size, (end - i) * size));
    if (!w) return w;
    i = end;
  }
  return {};
}

// Gives the door's mark to each of `records` whose to-index entry still holds the caller's name.
std::expected<void, FileError> mark_to_index(platform::File& to_index,
                                             const std::vector<uint32_t>& records,
                                             std::string_view caller_name) {
  if (records.empty()) return {};
  const uint32_t first = records.front();
  const uint64_t at = uint64_t{first} * kHudsonToIndexSize;
  const size_t length = size_t{records.back() - first + 1} * kHudsonToIndexSize;
  // Not zeroed first: only the entries the read fills are looked at or written.
  const auto storage = std::make_unique_for_overwrite<std::byte[]>(length);
  const std::span<std::byte> buf(storage.get(), length);
  auto n = to_index.read_at(at, buf);
  if (!n) return std::unexpected(n.error());
  std::vector<uint32_t> changed;
  for (uint32_t r : records) {
    const size_t rel = r - first;
    if ((rel + 1) * kHudsonToIndexSize > *n) continue;
    auto slot = std::span(buf).subspan(rel * kHudsonToIndexSize, kHudsonToIndexSize);
    // Another node's door may have marked it meanwhile, or the BBS rewritten it.
    if (!formats::names_match(formats::to_index_name(slot), caller_name)) continue;
    formats::mark_read_by_door(slot);
    changed.push_back(r);
  }
  return write_stretches(to_index, first, buf, changed, kHudsonToIndexSize);
}

}  // namespace

void ReadMarks::add(uint32_t record, uint16_t number, bool to_index_due) {
  marks_.push_back({record, number, to_index_due});
}

std::expected<void, FileError> ReadMarks::apply(platform::File& headers, platform::File& to_index,
                                                std::string_view caller_name) {
  std::vector<Mark> marks = std::move(marks_);
  marks_.clear();
  // A walk forward through the base notes them in order already.
  const auto by_record = [](const Mark& a, const Mark& b) { return a.record < b.record; };
  if (!std::is_sorted(marks.begin(), marks.end(), by_record))
    std::stable_sort(marks.begin(), marks.end(), by_record);
  // A header is packed once a pack; the first note of a record stands.
  marks.erase(std::unique(marks.begin(), marks.end(),
                          [](const Mark& a, const Mark& b) { return a.record == b.record; }),
              marks.end());
  std::expected<void, FileError> result;
  for (size_t i = 0; i < marks.size();) {
    size_t end = i + 1;
    while (end < marks.size() && marks[end].record - marks[end - 1].record <= kNearbyGap &&
           marks[end].record - marks[i].record < kRunSpan)
      ++end;
    Run run(marks.begin() + static_cast<std::ptrdiff_t>(i),
            marks.begin() + static_cast<std::ptrdiff_t>(end));
    if (auto r = apply_run(run, headers, to_index, caller_name); !r && result) result = r;
    i = end;
  }
  return result;
}

std::expected<void, FileError> ReadMarks::apply_run(const Run& run, platform::File& headers,
                                                    platform::File& to_index,
                                                    std::string_view caller_name) {
  const uint32_t first = run.front().record;
  const uint64_t at = uint64_t{first} * kHudsonHeaderSize;
  const uint64_t length = uint64_t{run.back().record - first + 1} * kHudsonHeaderSize;
  // Doors on other nodes mark the same headers: each count is taken from the record as it is
  // under the lock, or one node's increment would overwrite another's.
  if (auto l = headers.lock_range(at, length); !l) return l;
  // Not zeroed first: only the records the read fills are looked at or written.
  const auto storage = std::make_unique_for_overwrite<std::byte[]>(length);
  const std::span<std::byte> buf(storage.get(), length);
  auto n = headers.read_at(at, buf);
  if (!n) {
    headers.unlock_range(at, length);
    return std::unexpected(n.error());
  }
  std::vector<uint32_t> changed;
  changed.reserve(run.size());
  std::vector<uint32_t> entries;
  for (const Mark& m : run) {
    const size_t rel = m.record - first;
    if ((rel + 1) * kHudsonHeaderSize > *n) continue;  // the file is shorter now
    auto slot = std::span(buf).subspan(rel * kHudsonHeaderSize).first<kHudsonHeaderSize>();
    const formats::HudsonHeaderView h(slot);
    if (h.number() != m.number) continue;
    const bool to_caller = formats::names_match(h.to_name(), caller_name);
    formats::count_header_read(slot, to_caller);
    changed.push_back(m.record);
    if (to_caller && m.to_index_due) entries.push_back(m.record);
  }
  auto written = write_stretches(headers, first, buf, changed, kHudsonHeaderSize);
  if (written) written = mark_to_index(to_index, entries, caller_name);
  headers.unlock_range(at, length);
  return written;
}

}  // namespace maildoor::bundle
