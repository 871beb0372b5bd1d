/*
 * Exercises the door user file on real files in a temporary tree that stands in for drive C. Tests
 * seed the file with raw records or let the class create it, run look-ups and saves through a
 * `DoorUserFile`, then read the bytes back from disk, so they judge what was stored and not just
 * what the call returned. `DoorUsers` owns the tree, the path map and the recorded output that
 * those calls share. One test forks two writers to race on a single file. The allocation functions
 * at the end serve the memory test, which switches their tracking on around one save.
 */
#include "maildoor/bbsdata/door_user_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>

#include "maildoor/bbsdata/test_support.h"

namespace maildoor::bbsdata {
namespace {

// The largest single allocation of this program while `g_tracking` is on (see operator new at
// the end of the file).
std::atomic<bool> g_tracking{false};
// Reset this before switching tracking on, as it only ever grows. Both atomics are
// constant-initialized, so `operator new` can read them even for allocations made before main.
std::atomic<size_t> g_largest{0};

using testing::RecordingOutput;
using testing::TempTree;

// `tree` must stay declared before `paths`, whose initializer asks it for host paths. `call` keeps
// a pointer to `paths`, so a test can assign a new map to `paths` and later calls see it.
struct DoorUsers {
  TempTree tree;
  platform::DosPaths paths{{{'C', tree.path("c")}}, tree.path("c/node1")};
  BbsAccess call;
  BbsSystem sys;
  RecordingOutput out;
  DoorUsers() {
    tree.mkdir("c/node1");
    call.paths = &paths;
  }
  // The result refers to this object's `call` and `sys`, so it must not outlive the fixture. It
  // can be built afresh for each step, as the tests pass the caller's state in a separate
  // `DoorUser`.
  DoorUserFile file() { return DoorUserFile(call, sys); }

  // The names of the file's records, sentinels shown as "<00>" and "<FF>".
  std::vector<std::string> names(const std::string& rel = "c/node1/DVN_CONF.SYS") const {
    auto data = tree.read(rel);
    std::vector<std::string> list;
    // Steps in whole records, so a partial one at the end is left out. The first byte alone
    // decides whether a record shows as a sentinel; only the others are decoded.
    for (size_t off = 0; off + formats::kDoorUserSize <= data.size();
         off += formats::kDoorUserSize) {
      auto rec = std::span(data).subspan(off, formats::kDoorUserSize);
      auto b = std::to_integer<uint8_t>(rec[0]);
      list.push_back(b == 0 ? "<00>" : b == 0xFF ? "<FF>" : formats::decode_door_user(rec)->name);
    }
    return list;
  }
  // `index` counts the leading sentinel: 0 is that sentinel and 1 the first user, at byte 76. It
  // must lie within the file, as the range is not checked here.
  formats::DoorUserRecord record(size_t index,
                                 const std::string& rel = "c/node1/DVN_CONF.SYS") const {
    auto data = tree.read(rel);
    return *formats::decode_door_user(
        std::span(data).subspan(index * formats::kDoorUserSize, formats::kDoorUserSize));
  }
  // Puts the users between the two sentinels in the order given. Nothing is sorted, so callers
  // must pass names already in file order.
  void store(const std::vector<formats::DoorUserRecord>& recs) const {
    std::vector<std::byte> data;
    auto add = [&](auto r) { data.insert(data.end(), r.begin(), r.end()); };
    add(formats::door_user_sentinel(std::byte{0}));
    for (const auto& r : recs) add(formats::encode(r));
    add(formats::door_user_sentinel(std::byte{0xFF}));
    tree.write("c/node1/DVN_CONF.SYS", data);
  }
};

formats::DoorUserRecord stored(const std::string& name, int16_t point) {
  auto r = formats::new_door_user(name);
  r.point = point;
  return r;
}

// Runs a new caller's whole sequence: create, look up, save. The name must not be in the file yet,
// but the file itself may exist. The checks are EXPECT because ASSERT cannot be used in a function
// that returns a value. The returned user carries the point and offset that the save filled in.
DoorUser add_caller(DoorUsers& d, const std::string& name, std::optional<int16_t> fixed = {}) {
  auto f = d.file();
  EXPECT_TRUE(f.create_if_missing());
  auto u = f.look_up(name, d.out);
  EXPECT_FALSE(u.in_file());
  EXPECT_TRUE(f.save(u, fixed, d.out));
  return u;
}

// A file that cannot be created says where and why; the look-up then finds no file.
TEST(DoorUserFile, AFileThatCannotBeCreatedSaysWhy) {
  DoorUsers d;
  // `c/gone` is never made, so the host has no directory to create the file in.
  d.paths = platform::DosPaths({{'C', d.tree.path("c")}}, d.tree.path("c/gone"));
  auto created = d.file().create_if_missing();
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "cannot create DVN_CONF.SYS: " + d.tree.path("c/gone/DVN_CONF.SYS") +
                                 ": No such file or directory");
}

TEST(DoorUserFile, FirstAndSecondCallersGetPointsOneAndTwo) {
  DoorUsers d;
  auto first = add_caller(d, "Ann Able");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "ANN ABLE", "<FF>"}));
  // The point is the number of records before the addition less one: the two sentinels give 2 - 1
  // = 1, and the next caller gets 3 - 1 = 2.
  EXPECT_EQ(first.record.point, 1);
  EXPECT_EQ(first.record_offset, 76);
  EXPECT_EQ(d.out.stream,
            "\r\nOne moment please - New User - Rewriting File....\r\nYou have been assigned "
            "point # 1....\r\n");
  EXPECT_EQ(d.out.log, (std::vector<std::string>{"DVN **NEW USER** Assigned to Point # 1"}));
  auto rec = d.record(1);
  EXPECT_EQ(rec.options, 2);
  EXPECT_EQ(rec.point, 1);

  auto second = add_caller(d, "aaron aardvark");
  EXPECT_EQ(second.record.point, 2);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "AARON AARDVARK", "ANN ABLE", "<FF>"}));
  // The rename must have used up the new file; a leftover would mean it was copied or abandoned.
  EXPECT_FALSE(d.tree.exists("c/node1/DVN_CONF.NEW"));
  // The earlier caller's record moved up by one and is found again by name.
  auto again = d.file().look_up("ANN ABLE", d.out);
  EXPECT_EQ(again.record_offset, 152);
  EXPECT_EQ(again.record.point, 1);
}

TEST(DoorUserFile, AddingToALargeFileKeepsMemoryFlatAndEveryOtherRecordAsItWas) {
  DoorUsers d;
  std::vector<formats::DoorUserRecord> recs;
  char name[16];
  for (int i = 0; i < 20000; ++i) {
    // The zero padding makes numeric order the same as name order, so the seeded file is correctly
    // sorted.
    std::snprintf(name, sizeof name, "USER %05d", i);
    recs.push_back(stored(name, static_cast<int16_t>(i % 30000 + 1)));
  }
  d.store(recs);
  const auto before = d.tree.read("c/node1/DVN_CONF.SYS");
  auto f = d.file();
  // Upper-cased, this sorts right after USER 10000, its own prefix, and before USER 10001, which
  // puts the insertion in the middle of the file.
  auto u = f.look_up("User 10000x", d.out);
  ASSERT_FALSE(u.in_file());
  // Tracking covers the save alone: the seeding above and the reads below hold the whole file in
  // memory and would swamp the figure.
  g_largest = 0;
  g_tracking = true;
  auto saved = f.save(u, std::nullopt, d.out);
  g_tracking = false;
  ASSERT_TRUE(saved);
  // The file is 1.5 MB; the rewrite holds a window of it at a time.
  EXPECT_LT(g_largest.load(), 256u * 1024) << "largest allocation";

  const size_t at = 10002;  // after the sentinel and USER 00000 .. USER 10000
  EXPECT_EQ(u.record_offset, int64_t(at * formats::kDoorUserSize));
  // 20000 users and two sentinels make 20002 records, less one.
  EXPECT_EQ(u.record.point, 20001);
  auto after = d.tree.read("c/node1/DVN_CONF.SYS");
  ASSERT_EQ(after.size(), before.size() + formats::kDoorUserSize);
  const size_t split = at * formats::kDoorUserSize;
  // Bytes before the insertion must be unchanged, and those after it must reappear exactly one
  // record further on.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + split, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + split, before.end(),
                         after.begin() + split + formats::kDoorUserSize));
  EXPECT_EQ(d.record(at).name, "USER 10000X");
  // One progress dot for each of the 20002 old records, plus six fixed ones. With just two
  // sentinels the same sum gives the eight dots in the first caller's messages.
  EXPECT_EQ(std::count(d.out.stream.begin(), d.out.stream.end(), '.'), 20002 + 6);
  EXPECT_FALSE(d.tree.exists("c/node1/DVN_CONF.NEW"));
}

TEST(DoorUserFile, InsertionBeforeAndAfterEveryStoredName) {
  // The names fall before, between and after BO and DI, including a prefix of a stored name (B)
  // and extensions of one (BOB, DIANA).
  for (std::string name : {"AL", "B", "BOB", "CY", "DIANA", "ZZZZ"}) {
    DoorUsers d;
    d.store({stored("BO", 1), stored("DI", 2)});
    add_caller(d, name);
    std::vector<std::string> expected{"BO", "DI", name};
    std::sort(expected.begin(), expected.end());
    // The markers go in after the sort, since "<" sorts before the letters and would bring "<FF>"
    // to the front.
    expected.insert(expected.begin(), "<00>");
    expected.push_back("<FF>");
    EXPECT_EQ(d.names(), expected) << name;
  }
}

TEST(DoorUserFile, WholeNameMatchesNotAPrefix) {
  DoorUsers d;
  d.store({stored("JOHN SMITHSON", 4)});
  auto f = d.file();
  auto u = f.look_up("John Smith", d.out);
  EXPECT_FALSE(u.in_file());
  EXPECT_EQ(u.record.name, "JOHN SMITH");
  ASSERT_TRUE(f.save(u, {}, d.out));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "JOHN SMITH", "JOHN SMITHSON", "<FF>"}));
  EXPECT_EQ(d.file().look_up("JOHN SMITHSON", d.out).record.point, 4);
  // Three records were in the file before the addition, so the new caller gets 3 - 1 = 2, while
  // the longer name keeps its 4.
  EXPECT_EQ(d.file().look_up("JOHN SMITH", d.out).record.point, 2);
}

TEST(DoorUserFile, FixedPointFromTheSetup) {
  DoorUsers d;
  auto u = add_caller(d, "NEW ONE", int16_t{77});
  // Counting would have given 1 here; the fixed number replaces it and also changes the message
  // the caller sees.
  EXPECT_EQ(u.record.point, 77);
  EXPECT_EQ(d.out.stream,
            "\r\nOne moment please - New User - Rewriting File....\r\nYour new user record has "
            "been recorded....\r\n");
  EXPECT_EQ(d.out.log, (std::vector<std::string>{"DVN **NEW USER** Assigned to Point # 77"}));
}

TEST(DoorUserFile, LongNameIsCutTo35) {
  DoorUsers d;
  std::string name(40, 'Q');
  auto u = add_caller(d, name);
  EXPECT_EQ(u.record.name, std::string(35, 'Q'));
  // The look-up has to cut the 40 characters just as the save did, or this caller would be added
  // again on every call.
  auto again = d.file().look_up(name, d.out);
  EXPECT_TRUE(again.in_file());
}

TEST(DoorUserFile, CreatedInTheSystemDirectoryOnRemoteAccess) {
  DoorUsers d;
  d.call.ra_system = true;
  d.sys.ra_system = true;
  d.sys.ra.system_dir = "C:\\RA";
  d.tree.mkdir("c/ra");
  add_caller(d, "RA CALLER");
  // The node directory exists and could have taken the file, so its absence there shows that the
  // system directory was chosen.
  EXPECT_FALSE(d.tree.exists("c/node1/DVN_CONF.SYS"));
  EXPECT_EQ(d.names("c/ra/DVN_CONF.SYS"), (std::vector<std::string>{"<00>", "RA CALLER", "<FF>"}));
}

TEST(DoorUserFile, SaveInPlaceWritesOnlyTheCallersRecord) {
  DoorUsers d;
  d.store({stored("A", 1), stored("B", 2), stored("C", 3)});
  auto before = d.tree.read("c/node1/DVN_CONF.SYS");
  auto f = d.file();
  auto u = f.look_up("b", d.out);
  ASSERT_EQ(u.record_offset, 152);
  u.record.mailbags_uploaded = 9;
  ASSERT_TRUE(f.save(u, {}, d.out));
  auto after = d.tree.read("c/node1/DVN_CONF.SYS");
  ASSERT_EQ(after.size(), before.size());
  // B is the third record, bytes 152 to 227. Any change outside that range would touch a sentinel
  // or another user.
  for (size_t i = 0; i < after.size(); ++i)
    if (i < 152 || i >= 228) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  EXPECT_EQ(d.record(2).mailbags_uploaded, 9);
  EXPECT_EQ(d.out.stream, "");
}

TEST(DoorUserFile, SaveFollowsARecordMovedByAnotherNode) {
  DoorUsers d;
  d.store({stored("MIKE", 1)});
  auto f = d.file();
  auto mike = f.look_up("MIKE", d.out);
  ASSERT_EQ(mike.record_offset, 76);
  add_caller(d, "ALAN");  // another node adds a name that sorts first
  mike.record.messages_downloaded = 5;
  // The remembered offset 76 now holds ALAN. The save must find MIKE by name again, since writing
  // at the old place would overwrite the new user.
  ASSERT_TRUE(f.save(mike, {}, d.out));
  EXPECT_EQ(mike.record_offset, 152);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "ALAN", "MIKE", "<FF>"}));
  EXPECT_EQ(d.record(1).point, 2);
  EXPECT_EQ(d.record(2).messages_downloaded, 5u);
}

TEST(DoorUserFile, RecordWithoutDefaultsMarker) {
  DoorUsers d;
  auto r = stored("X", 1);
  formats::set_area_position(r, 10, true);  // area 6, but no marker
  formats::set_packer(r, formats::Packer::lharc);
  formats::set_protocol(r, formats::Protocol::zmodem);
  d.store({r});
  auto u = d.file().look_up("X", d.out);
  AreaTable areas;
  // Selected beforehand to show that loading also clears areas, rather than just adding the saved
  // ones.
  areas[100].default_selection = true;
  DoorUserFile::load_defaults(u, areas);
  for (const auto& e : areas) EXPECT_FALSE(e.default_selection);
  EXPECT_EQ(formats::packer(u.record), formats::Packer::lharc);
  EXPECT_EQ(formats::protocol(u.record), formats::Protocol::zmodem);
}

TEST(DoorUserFile, SavedDefaultsRoundTripWithoutArea200) {
  DoorUsers d;
  d.store({stored("X", 1)});
  auto f = d.file();
  auto u = f.look_up("X", d.out);
  AreaTable areas;
  for (size_t a : {1u, 50u, 199u, 200u}) areas[a].default_selection = true;
  formats::set_packer(u.record, formats::Packer::pkzip);
  ASSERT_TRUE(f.save_default_areas(u, areas, {}, d.out));
  // Four areas were selected, but 200 lies outside the saved range 1..199, so it is neither
  // counted nor stored.
  EXPECT_EQ(d.out.log, (std::vector<std::string>{"DVN **CONFIG** User Selected 3 Message Areas"}));
  auto loaded = d.file().look_up("X", d.out);
  AreaTable back;
  DoorUserFile::load_defaults(loaded, back);
  for (size_t a = 0; a <= 200; ++a)
    EXPECT_EQ(back[a].default_selection, a == 1 || a == 50 || a == 199) << a;
  EXPECT_EQ(formats::packer(loaded.record), formats::Packer::pkzip);
}

TEST(DoorUserFile, UnreadableFileIsLeftAlone) {
  DoorUsers d;
  // A dangling link takes the name but cannot be opened for reading. Creating through it would
  // make the target, which the last file check rules out.
  std::filesystem::create_symlink(d.tree.path("nowhere"), d.tree.path("c/node1/DVN_CONF.SYS"));
  auto f = d.file();
  EXPECT_TRUE(f.create_if_missing());  // the name is taken: another node's file, not a failure
  auto u = f.look_up("SOMEONE", d.out);
  EXPECT_EQ(u.record_offset, kFileUnreadable);
  EXPECT_NE(d.out.local.find("DVN_CONF.SYS"), std::string::npos);
  // An unreadable file makes the save succeed without writing, so the call can go on.
  EXPECT_TRUE(f.save(u, {}, d.out));
  EXPECT_FALSE(d.tree.exists("nowhere"));
  EXPECT_EQ(d.out.stream, "");
}

TEST(DoorUserFile, SaveEndsWith83WhenTheFileHasGone) {
  DoorUsers d;
  d.store({stored("X", 1)});
  auto f = d.file();
  auto u = f.look_up("X", d.out);
  // X has an offset and would be written in place, while Y would be added. Both routes must end
  // the same way once the file is gone.
  auto n = f.look_up("Y", d.out);
  std::filesystem::remove(d.tree.path("c/node1/DVN_CONF.SYS"));
  Fatal expected{Ending::DoorUserFileNotSaved, "Unable to open DVN_CONF.SYS...", false};
  EXPECT_EQ(f.save(u, {}, d.out).error(), expected);
  EXPECT_EQ(f.save(n, {}, d.out).error(), expected);
}

// The record another node added for the same caller between the look-up and the save is used
// in its place, however its name is cased; a file that lost its last sentinel gets the new
// record at the end.
TEST(DoorUserFile, AddingFindsTheCallerAddedMeanwhileAndCopesWithoutTheLastSentinel) {
  {
    DoorUsers d;
    d.store({stored("AL", 1)});
    auto f = d.file();
    auto u = f.look_up("Ann Reader", d.out);
    ASSERT_FALSE(u.in_file());
    // Replaces the file behind the look-up, as another node would. `u` still says that the caller
    // is not in it.
    d.store({stored("AL", 1), stored("ann reader", 7), stored("ZOE", 2)});
    ASSERT_TRUE(f.save(u, {}, d.out));
    EXPECT_EQ(u.record.point, 7);
    EXPECT_EQ(u.record_offset, 2 * static_cast<int64_t>(formats::kDoorUserSize));
    // Three users and two sentinels: no second record was added for the caller.
    EXPECT_EQ(u.record_count, 5);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "AL", "ANN READER", "ZOE", "<FF>"}));
  }
  {
    DoorUsers d;
    std::vector<std::byte> data;
    auto add = [&](auto r) { data.insert(data.end(), r.begin(), r.end()); };
    add(formats::door_user_sentinel(std::byte{0}));
    add(formats::encode(stored("BO", 1)));
    d.tree.write("c/node1/DVN_CONF.SYS", data);
    auto u = add_caller(d, "ZED");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "BO", "ZED"}));
    // With no 0xFF record to insert before, ZED follows the sentinel and BO, at 2 * 76 = 152.
    EXPECT_EQ(u.record_offset, 2 * static_cast<int64_t>(formats::kDoorUserSize));
  }
}

TEST(DoorUserFile, EmptyFileGetsItsSentinelsBack) {
  DoorUsers d;
  d.tree.write_text("c/node1/DVN_CONF.SYS", "");
  auto u = add_caller(d, "SOLO");
  // The same number as in a newly created file, where the two sentinels give 2 - 1.
  EXPECT_EQ(u.record.point, 1);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"<00>", "SOLO", "<FF>"}));
}

// Two processes add different new users to one file at the same moment, over and over: every user
// ends up in the file once, sorted, and no two share a point number.
TEST(DoorUserFile, TwoNodesAddingAtOnceLoseNobody) {
  DoorUsers d;
  // Created before the fork, so that both children start from the same file and compete only in
  // adding.
  ASSERT_TRUE(d.file().create_if_missing());
  constexpr int kRounds = 40;
  std::vector<pid_t> kids;
  for (int node = 0; node < 2; ++node) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RecordingOutput out;
      DoorUserFile f(d.call, d.sys);
      bool ok = true;
      for (int i = 0; i < kRounds; ++i) {
        auto u = f.look_up("NODE" + std::to_string(node) + " USER " + std::to_string(i), out);
        // A failed check in a child would not reach the parent's test result, so the outcome is
        // gathered here and passed on as the exit status.
        ok = ok && !u.in_file() && f.save(u, {}, out).has_value();
      }
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  // Both children must have finished before the file is read below.
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto names = d.names();
  ASSERT_EQ(names.size(), 2u + 2 * kRounds);
  // The sentinels are left out, as their display names do not sort with the users.
  EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end() - 1));
  std::set<int> points;
  for (size_t i = 1; i + 1 < names.size(); ++i) points.insert(d.record(i).point);
  // The set drops duplicates, so 80 entries between 1 and 80 mean every number was given out
  // exactly once. Two additions that counted the same records would have shared one.
  EXPECT_EQ(points.size(), 2u * kRounds);
  EXPECT_EQ(*points.begin(), 1);
  EXPECT_EQ(*points.rbegin(), 2 * kRounds);
}

}  // namespace
}  // namespace maildoor::bbsdata

// Every allocation of the test program, so that a test can see the largest one a step makes.
void* operator new(std::size_t n) {
  // With tracking off, an allocation costs just this one load.
  if (maildoor::bbsdata::g_tracking.load(std::memory_order_relaxed)) {
    size_t seen = maildoor::bbsdata::g_largest.load();
    // A failed exchange reloads `seen`, so the loop ends once this size is stored or another
    // thread has recorded one at least as large.
    while (n > seen && !maildoor::bbsdata::g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  // malloc(0) may return null, which would be taken for exhaustion here, so a zero-size request
  // asks for one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Forwards to the form above, so array allocations are measured too.
void* operator new[](std::size_t n) { return operator new(n); }
// The compiler would pair the malloc above with a free it inlines below and warn of a mismatch:
// the two are one pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// Memory from the replaced `operator new` comes from malloc, so each of these forms has to hand it
// to free; the sized ones have no use for the size.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
