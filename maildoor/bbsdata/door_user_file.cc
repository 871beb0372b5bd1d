#include "maildoor/bbsdata/door_user_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "maildoor/bbsdata/bbs_paths.h"

namespace maildoor::bbsdata {
namespace {

using formats::kDoorUserNameSize;
using formats::kDoorUserSize;
using Record = std::array<std::byte, kDoorUserSize>;
using RecordView = std::span<const std::byte, kDoorUserSize>;
using NameKey = std::array<uint8_t, kDoorUserNameSize>;

// The records a rewrite holds at a time: about 64 KiB, so that memory stays flat however many
// users there are and a large file still takes few reads and writes.
constexpr size_t kWindowBytes = kDoorUserSize * (64 * 1024 / kDoorUserSize);

constexpr std::string_view kFileName = "DVN_CONF.SYS";
constexpr std::string_view kNewName = "DVN_CONF.NEW";
constexpr std::string_view kCannotOpen = "Unable to open DVN_CONF.SYS...";

constexpr std::string_view kUnreadable =
    "Unable to read DVN_CONF.SYS - the caller's door settings will not be saved this call\r\n";

Fatal cannot_open() { return Fatal{Ending::DoorUserFileNotSaved, std::string(kCannotOpen), false}; }

// The caller's text stays the one above whatever failed; the log says what failed and why, so
// that a full disk or a read-only file can be told from a missing one. `error` is the errno of
// the failed call, taken before anything else can change it.
Fatal cannot_open(const BbsAccess& call, CallerTalk& out, std::string_view what, int error) {
  out.write_log(call.flavour_tag + " ***ERROR*** " + std::string(what) + ": " +
                std::strerror(error));
  return cannot_open();
}

// A name as the file orders it: upper-cased up to its first NUL, NUL-padded to 35 bytes, so that
// comparing keys byte by byte compares whole names in the file's order.
NameKey key_of_name(std::string_view name) {
  NameKey k{};
  std::string up = ascii_upper(name.substr(0, std::min(name.size(), kDoorUserNameSize)));
  for (size_t i = 0; i < up.size() && up[i] != '\0'; ++i) k[i] = static_cast<uint8_t>(up[i]);
  return k;
}

bool filled_with(RecordView r, uint8_t v) {
  return std::all_of(r.begin(), r.end(),
                     [v](std::byte b) { return std::to_integer<uint8_t>(b) == v; });
}

// How the caller's name compares with a stored record. The sentinels never match: the first is
// below every name and the last above, whatever the caller is called. The stored name is taken
// as key_of_name takes a name, a byte at a time up to the first difference: the comparison runs
// for every record of the file when a new user is added.
int compare_with(const NameKey& caller, RecordView r) {
  const auto first = std::to_integer<uint8_t>(r[0]);
  if (first == 0x00 && filled_with(r, 0x00)) return 1;
  if (first == 0xFF && filled_with(r, 0xFF)) return -1;
  for (size_t i = 0; i < kDoorUserNameSize; ++i) {
    auto c = std::to_integer<uint8_t>(r[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (caller[i] != c) return caller[i] < c ? -1 : 1;
    if (c == 0) return 0;  // both keys are NUL from here to their end
  }
  return 0;
}

// Binary search over records 0..count-1 read through `at`; the index of the record that holds
// the whole name, if any. A record that cannot be read ends the search as not found.
std::optional<size_t> search(const NameKey& caller, size_t count,
                             const std::function<std::optional<Record>(size_t)>& at) {
  size_t low = 0, high = count;  // half-open range
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    auto r = at(mid);
    if (!r) return std::nullopt;
    int c = compare_with(caller, *r);
    if (c == 0) return mid;
    if (c < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return std::nullopt;
}

std::optional<Record> read_record(platform::File& f, size_t index) {
  Record r{};
  auto got = f.read_at(index * kDoorUserSize, r);
  if (!got || *got != kDoorUserSize) return std::nullopt;
  return r;
}

std::string sibling(const std::string& host_path, std::string_view name) {
  auto slash = host_path.rfind('/');
  return (slash == std::string::npos ? std::string() : host_path.substr(0, slash + 1)) +
         std::string(name);
}

// Opens the file for update and locks it, retrying until the lock is held on the file that the
// name still names: a node that waited while another replaced the file must work on the new one.
std::expected<platform::File, platform::FileError> lock_current(const std::string& host) {
  for (;;) {
    auto f = platform::File::open_update(host);
    if (!f) return std::unexpected(f.error());
    if (auto l = f->lock_exclusive(); !l) return std::unexpected(l.error());
    if (f->is_current(host)) return std::move(*f);
  }
}

// Copies `bytes` from one file to another a window at a time (defined with the SysOp's edits).
std::expected<void, platform::FileError> copy_span(platform::File& from, uint64_t from_at,
                                                   platform::File& to, uint64_t to_at,
                                                   uint64_t bytes);

std::string format_int(const char* fmt, int v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

std::string door_user_name(std::string_view caller_name) {
  return ascii_upper(caller_name.substr(0, std::min(caller_name.size(), kDoorUserNameSize)));
}

DoorUserFile::DoorUserFile(const BbsAccess& call, const BbsSystem& sys) : call_(call), sys_(sys) {}

std::optional<std::string> DoorUserFile::locate() const {
  if (auto here = call_.paths->find(kFileName)) return here;
  if (call_.ra_system) return call_.paths->find(sys_.system_dir() + std::string(kFileName));
  return std::nullopt;
}

std::string DoorUserFile::create_path() const {
  return call_.ra_system ? sys_.system_dir() + std::string(kFileName) : std::string(kFileName);
}

std::expected<void, std::string> DoorUserFile::create_if_missing() {
  if (locate()) return {};
  const std::string dos_path = create_path();
  auto host = call_.paths->for_create(dos_path);
  if (!host) {
    // The path may have become usable since (another node made its directory): name it then.
    const std::string why = call_.paths->explain(dos_path);
    return std::unexpected("cannot create " + (why.empty() ? dos_path : why));
  }
  std::vector<std::byte> data;
  auto low = formats::door_user_sentinel(std::byte{0x00});
  auto high = formats::door_user_sentinel(std::byte{0xFF});
  data.insert(data.end(), low.begin(), low.end());
  data.insert(data.end(), high.begin(), high.end());
  // Another node may have created it meanwhile: that is no failure.
  if (auto written = platform::write_file_if_absent(*host, data); !written)
    return std::unexpected("cannot create " + dos_path + ": " + *host + ": " +
                           platform::describe(written.error()));
  return {};
}

DoorUser DoorUserFile::look_up(std::string_view caller_name, CallerTalk& out) {
  DoorUser user;
  std::string name = door_user_name(caller_name);
  auto host = locate();
  std::optional<platform::File> file;
  if (host) {
    if (auto f = platform::File::open_read(*host)) file = std::move(*f);
  }
  auto size = file ? file->size() : std::expected<uint64_t, platform::FileError>();
  if (!file || !size) {
    user.record_offset = kFileUnreadable;
    out.local_print(kUnreadable);
    return user;
  }
  user.record_count = static_cast<int64_t>(*size / kDoorUserSize);
  NameKey key = key_of_name(name);
  std::optional<Record> found;
  bool read_failed = false;
  auto index = search(key, static_cast<size_t>(user.record_count), [&](size_t i) {
    auto r = read_record(*file, i);
    if (r)
      found = r;
    else
      read_failed = true;
    return r;
  });
  if (read_failed) {
    user.record_offset = kFileUnreadable;
    out.local_print(kUnreadable);
    return user;
  }
  if (index) {
    user.record_offset = static_cast<int64_t>(*index * kDoorUserSize);
    user.record = *formats::decode_door_user(*found);
    return user;
  }
  user.record_offset = kNotInFile;
  user.record = formats::new_door_user(name);
  return user;
}

void DoorUserFile::load_defaults(DoorUser& user, AreaTable& areas) {
  for (auto& e : areas) e.default_selection = false;
  if (!formats::has_saved_defaults(user.record)) formats::clear_default_areas(user.record);
  for (int a = 1; a <= formats::kDoorUserLastArea; ++a)
    if (formats::is_default_area(user.record, a))
      areas[static_cast<size_t>(a)].default_selection = true;
}

std::expected<void, Fatal> DoorUserFile::save(DoorUser& user, std::optional<int16_t> fixed_point,
                                              CallerTalk& out) {
  if (user.record_offset == kFileUnreadable) return {};  // the file was never read: leave it be
  if (!user.in_file()) return add(user, fixed_point, true, out);
  auto failed = [&](std::string_view what) {
    return std::unexpected(cannot_open(call_, out, what, errno));
  };
  auto host = locate();
  if (!host) return std::unexpected(cannot_open(call_, out, "Unable to find DVN_CONF.SYS", ENOENT));
  auto file = lock_current(*host);
  if (!file) return failed("Unable to open DVN_CONF.SYS for update");
  auto size = file->size();
  if (!size) return failed("Unable to read DVN_CONF.SYS");
  size_t count = static_cast<size_t>(*size / kDoorUserSize);
  NameKey key = key_of_name(user.record.name);
  // Another node's addition moves the records after it: find the caller's record again.
  size_t index = static_cast<size_t>(user.record_offset) / kDoorUserSize;
  auto at_index = read_record(*file, index);
  if (!at_index || compare_with(key, *at_index) != 0) {
    auto moved = search(key, count, [&](size_t i) { return read_record(*file, i); });
    if (!moved) {
      // The record has gone from the file (removed by the SysOp): put it back.
      file->close();
      return add(user, fixed_point, false, out);
    }
    index = *moved;
  }
  user.record_offset = static_cast<int64_t>(index * kDoorUserSize);
  user.record_count = static_cast<int64_t>(count);
  if (!file->write_at(index * kDoorUserSize, formats::encode(user.record)))
    return failed("Unable to write DVN_CONF.SYS");
  return {};
}

std::expected<void, Fatal> DoorUserFile::add(DoorUser& user, std::optional<int16_t> fixed_point,
                                             bool assign_point, CallerTalk& out) {
  auto failed = [&](std::string_view what) {
    return std::unexpected(cannot_open(call_, out, what, errno));
  };
  auto host = locate();
  if (!host) return std::unexpected(cannot_open(call_, out, "Unable to find DVN_CONF.SYS", ENOENT));
  out.send_text("\r\nOne moment please - New User - Rewriting File...");
  auto file = lock_current(*host);
  if (!file) return failed("Unable to open DVN_CONF.SYS for update");
  auto size = file->size();
  if (!size) return failed("Unable to read DVN_CONF.SYS");
  size_t count = static_cast<size_t>(*size / kDoorUserSize);
  // An empty file (cut short by a crash elsewhere) is read as its two sentinels, which the new
  // file gets back.
  const bool empty = count == 0;
  const Record low = formats::door_user_sentinel(std::byte{0x00});
  const Record high = formats::door_user_sentinel(std::byte{0xFF});
  if (empty) count = 2;

  // One comparison for each record, a window of records at a time, so that memory stays flat
  // whatever the size of the file: the first whole match wins wherever it is, else the new
  // record goes before the first stored name above it, so the sentinel at the latest; a file
  // that has lost its last sentinel gets it at the end.
  NameKey key = key_of_name(user.record.name);
  size_t insert_at = count;
  std::array<std::byte, kWindowBytes> window;
  for (size_t first = 0; first < count;) {
    const size_t n = std::min(count - first, window.size() / kDoorUserSize);
    if (empty) {
      std::memcpy(window.data(), low.data(), kDoorUserSize);
      std::memcpy(window.data() + kDoorUserSize, high.data(), kDoorUserSize);
    } else {
      auto got = file->read_at(first * kDoorUserSize, std::span(window.data(), n * kDoorUserSize));
      if (!got || *got != n * kDoorUserSize) return failed("Unable to read DVN_CONF.SYS");
    }
    for (size_t j = 0; j < n; ++j) {
      const RecordView old(window.data() + j * kDoorUserSize, kDoorUserSize);
      const size_t i = first + j;
      const int c = compare_with(key, old);
      if (c < 0 && insert_at == count) insert_at = i;
      if (c != 0) continue;
      // Added meanwhile by another node for the same caller: keep its place and point number.
      user.record.point = formats::decode_door_user(old)->point;
      user.record_offset = static_cast<int64_t>(i * kDoorUserSize);
      user.record_count = static_cast<int64_t>(count);
      if (!file->write_at(i * kDoorUserSize, formats::encode(user.record)))
        return failed("Unable to write DVN_CONF.SYS");
      out.send_text("\r\n");
      return {};
    }
    first += n;
  }

  if (assign_point)
    user.record.point = fixed_point ? *fixed_point : static_cast<int16_t>(count - 1);
  const Record mine = formats::encode(user.record);
  const uint64_t place = insert_at * kDoorUserSize;

  // The new file is the old one copied around the new record, a window at a time.
  std::string new_path = sibling(*host, kNewName);
  {
    auto nf = platform::File::create(new_path);
    if (!nf) return failed("Unable to create DVN_CONF.NEW");
    std::expected<void, platform::FileError> written;
    if (empty) {
      written = nf->write_at(0, low);
      if (written) written = nf->write_at(kDoorUserSize, mine);
      if (written) written = nf->write_at(2 * kDoorUserSize, high);
    } else {
      written = copy_span(*file, 0, *nf, 0, place);
      if (written) written = nf->write_at(place, mine);
      if (written)
        written = copy_span(*file, place, *nf, place + kDoorUserSize,
                            (count - insert_at) * kDoorUserSize);
    }
    if (written) written = nf->sync();
    if (!written) {
      auto failure = written.error() == platform::FileError::Corrupt
                         ? failed("Unable to read DVN_CONF.SYS")
                         : failed("Unable to write DVN_CONF.NEW");
      nf->close();
      std::remove(new_path.c_str());
      return failure;
    }
  }
  if (!platform::replace_file(new_path, *host)) {
    auto failure = failed("Unable to put DVN_CONF.NEW in place of DVN_CONF.SYS");
    std::remove(new_path.c_str());
    return failure;
  }
  file->close();

  user.record_offset = static_cast<int64_t>(insert_at * kDoorUserSize);
  user.record_count = static_cast<int64_t>(count + 1);
  // One dot for every old record, sent a piece at a time.
  auto send_dots = [&](size_t n) {
    static constexpr std::string_view kDots =
        "................................................................";
    for (; n > 0; n -= std::min(n, kDots.size())) out.send_text(kDots.substr(0, n));
  };
  send_dots(insert_at);
  if (assign_point) {
    if (fixed_point)
      out.send_text("\r\nYour new user record has been recorded...");
    else
      out.send_text(format_int("\r\nYou have been assigned point # %d...", user.record.point));
  }
  send_dots(count - insert_at);
  out.send_text("\r\n");
  if (assign_point)
    out.write_log(call_.flavour_tag +
                  format_int(" **NEW USER** Assigned to Point # %d", user.record.point));
  return {};
}

std::expected<void, Fatal> DoorUserFile::save_default_areas(DoorUser& user, const AreaTable& areas,
                                                            std::optional<int16_t> fixed_point,
                                                            CallerTalk& out) {
  formats::clear_default_areas(user.record);
  int chosen = 0;
  for (int a = 1; a <= formats::kDoorUserLastArea; ++a) {
    if (!areas[static_cast<size_t>(a)].default_selection) continue;
    formats::set_default_area(user.record, a, true);
    ++chosen;
  }
  formats::set_defaults_marker(user.record);
  if (auto s = save(user, fixed_point, out); !s) return s;
  out.write_log(call_.flavour_tag +
                format_int(" **CONFIG** User Selected %d Message Areas", chosen));
  return {};
}

}  // namespace maildoor::bbsdata

namespace maildoor::bbsdata {
namespace {

// The index of the user's record in the locked file: the hinted place when it still holds that
// name, else wherever the search finds it (a door's addition moves the records after it).
std::optional<size_t> find_stored(platform::File& file, size_t count, std::string_view name,
                                  uint64_t hint) {
  NameKey key = key_of_name(name);
  size_t index = static_cast<size_t>(hint / kDoorUserSize);
  if (hint % kDoorUserSize == 0 && index < count) {
    if (auto r = read_record(file, index); r && compare_with(key, *r) == 0) return index;
  }
  return search(key, count, [&](size_t i) { return read_record(file, i); });
}

// The file locked as the doors lock it, its record count, and where the user's record is in it.
struct LockedFile {
  platform::File file;
  size_t count = 0;
  std::optional<size_t> index;
};

std::expected<LockedFile, platform::FileError> lock_stored(const std::string& host,
                                                           std::string_view name, uint64_t hint) {
  auto file = lock_current(host);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  const size_t count = static_cast<size_t>(*size / kDoorUserSize);
  auto index = find_stored(*file, count, name, hint);
  return LockedFile{std::move(*file), count, index};
}

// Copies `bytes` from one file to another a few records at a time, so that memory stays flat
// whatever the size of the file.
std::expected<void, platform::FileError> copy_span(platform::File& from, uint64_t from_at,
                                                   platform::File& to, uint64_t to_at,
                                                   uint64_t bytes) {
  std::array<std::byte, kWindowBytes> buf;
  while (bytes > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, buf.size()));
    auto got = from.read_at(from_at, std::span(buf.data(), n));
    if (!got) return std::unexpected(got.error());
    if (*got != n) return std::unexpected(platform::FileError::Corrupt);
    if (auto w = to.write_at(to_at, std::span<const std::byte>(buf.data(), n)); !w) return w;
    from_at += n;
    to_at += n;
    bytes -= n;
  }
  return {};
}

}  // namespace

std::expected<std::optional<StoredDoorUser>, platform::FileError> update_door_user(
    const std::string& host, std::string_view name, uint64_t hint,
    const std::function<void(formats::DoorUserRecord&)>& change) {
  auto locked = lock_stored(host, name, hint);
  if (!locked) return std::unexpected(locked.error());
  auto& [file, count, index] = *locked;
  if (!index) return std::nullopt;
  auto raw = read_record(file, *index);
  if (!raw) return std::unexpected(platform::FileError::Io);
  auto record = formats::decode_door_user(*raw);
  if (!record) return std::unexpected(platform::FileError::Corrupt);
  change(*record);
  const uint64_t offset = *index * kDoorUserSize;
  if (auto w = file.write_at(offset, formats::encode(*record)); !w)
    return std::unexpected(w.error());
  return StoredDoorUser{offset, std::move(*record)};
}

std::expected<std::optional<uint64_t>, platform::FileError> remove_door_user(
    const std::string& host, std::string_view name, uint64_t hint) {
  auto locked = lock_stored(host, name, hint);
  if (!locked) return std::unexpected(locked.error());
  auto& [file, count, index] = *locked;
  if (!index) return std::nullopt;
  const uint64_t offset = *index * kDoorUserSize;
  const uint64_t whole = count * kDoorUserSize;

  const std::string new_path = sibling(host, kNewName);
  auto nf = platform::File::create(new_path);
  if (!nf) return std::unexpected(nf.error());
  auto written = copy_span(file, 0, *nf, 0, offset);
  if (written)
    written = copy_span(file, offset + kDoorUserSize, *nf, offset, whole - offset - kDoorUserSize);
  if (written) written = nf->sync();
  nf->close();
  // The old file stays whole until the rename, which is the last step.
  if (written) written = platform::replace_file(new_path, host);
  if (!written) {
    std::remove(new_path.c_str());
    return std::unexpected(written.error());
  }
  return offset;
}

}  // namespace maildoor::bbsdata
