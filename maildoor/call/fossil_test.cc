/*
 * Runs LineFossil over a fake line and a console with scripted keys, checking the register values
 * and the moment output leaves. The fixture holds two drivers on one console, one with the line
 * and one without, so remote and local answers can be compared. Sent characters stay queued on the
 * fake line until a driver call pushes them out, which is why several tests read sent() both
 * before and after a call.
 */
#include "maildoor/call/fossil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "platform/testing/fake_line.h"

namespace maildoor {
namespace {

using platform::Key;

// A console that records what is written and hands out scripted keys.
class ScriptedConsole final : public platform::Console {
 public:
  // The front is the next key. key() removes it, so a driver that did not hold a peeked key would
  // lose it.
  std::deque<Key> keys;
  std::string shown;
  int flushes = 0;

  void put(std::byte c) override { shown.push_back(static_cast<char>(c)); }
  void direct(std::string_view) override {}
  void set_colour(uint8_t, uint8_t) override {}
  void set_window(int, int) override {}
  platform::Position cursor() const override { return {}; }
  void move_to(platform::Position) override {}
  void delete_line() override {}
  std::optional<Key> key() override {
    if (keys.empty()) return std::nullopt;
    Key k = keys.front();
    keys.pop_front();
    return k;
  }
  int rows() const override { return 50; }
  void flush() override { ++flushes; }
  void restore() override {}
  void resume() override {}
  // There is no model to refer to here, so a test that reached this would stop at once.
  const platform::ScreenModel& screen() const override { std::abort(); }
};

class FossilTest : public ::testing::Test {
 protected:
  // Line and console are declared before the drivers that point to them, so they are destroyed
  // after them.
  platform::FakeLine line;
  ScriptedConsole console;
  LineFossil remote{&line, console};
  LineFossil local{nullptr, console};

  void transmit(std::string_view text) {
    for (char c : text) remote.transmit(static_cast<uint8_t>(c));
  }
};

TEST_F(FossilTest, InitAnswersTheSignatureOnlyWhenTheLineIsTaken) {
  EXPECT_EQ(remote.init(), kFossilSignature);
  EXPECT_TRUE(line.taken());

  // Each failing case has its own line and a temporary driver, so the fixture's taken line is not
  // disturbed.
  platform::FakeLine broken;
  broken.set_take_fails(true);
  EXPECT_NE(LineFossil(&broken, console).init(), kFossilSignature);

  platform::FakeLine no_carrier;
  no_carrier.set_carrier(false);
  EXPECT_NE(LineFossil(&no_carrier, console).init(), kFossilSignature);

  EXPECT_EQ(local.init(), kFossilSignature);  // a local call needs no line
}

TEST_F(FossilTest, CarrierShowsInBitSevenOfTransmitAndStatus) {
  ASSERT_EQ(remote.init(), kFossilSignature);
  EXPECT_TRUE(low_byte(remote.status()) & kCarrierDetect);
  // The second send from here loses the carrier: 'a' still answers with bit 7 set, 'b' without it.
  line.drop_carrier_after_sends(2);
  EXPECT_TRUE(low_byte(remote.transmit('a')) & kCarrierDetect);
  EXPECT_FALSE(low_byte(remote.transmit('b')) & kCarrierDetect);
  EXPECT_FALSE(low_byte(remote.status()) & kCarrierDetect);

  // A text goes whole; the carrier is the one after its last character.
  platform::FakeLine other;
  LineFossil text_fossil(&other, console);
  ASSERT_EQ(text_fossil.init(), kFossilSignature);
  EXPECT_TRUE(low_byte(text_fossil.transmit_text("ab")) & kCarrierDetect);
  // "ab" has already gone, so the count starts with 'c': the carrier drops at 'd', and 'e' and 'f'
  // never enter the queue.
  other.drop_carrier_after_sends(2);
  EXPECT_FALSE(low_byte(text_fossil.transmit_text("cdef")) & kCarrierDetect);
  EXPECT_EQ(other.queued(), "abcd");  // the line took what came before the drop

  // A local call has no line and never loses its carrier.
  EXPECT_TRUE(low_byte(local.status()) & kCarrierDetect);
  EXPECT_TRUE(low_byte(local.transmit('x')) & kCarrierDetect);
  EXPECT_TRUE(low_byte(local.transmit_text("xy")) & kCarrierDetect);
}

TEST_F(FossilTest, ReceivedBytesComeThroughPeekAndReceive) {
  EXPECT_EQ(remote.peek(), kNothingWaiting);
  // The literal is split because A is a hex digit and would otherwise be read as part of the \xff
  // escape.
  line.arrive(
      "\xff"
      "A");
  EXPECT_TRUE(high_byte(remote.status()) & 0x01);
  EXPECT_EQ(remote.peek(), 0x00FF);  // a received FFh is not "nothing waiting"
  // Peeking twice gives the same byte, since only receive() takes it.
  EXPECT_EQ(remote.peek(), 0x00FF);
  EXPECT_EQ(remote.receive(), 0xFF);
  EXPECT_EQ(remote.receive(), 'A');
  EXPECT_EQ(remote.peek(), kNothingWaiting);
  // With nothing waiting, receive() answers 0 at once and does not block.
  EXPECT_EQ(remote.receive(), 0);

  EXPECT_EQ(local.peek(), kNothingWaiting);
}

TEST_F(FossilTest, LocalKeysArePeekedThenTaken) {
  EXPECT_EQ(local.key_peek(), std::nullopt);
  EXPECT_EQ(local.local_key_code(), kNothingWaiting);

  // The keys cover a character of FFh, a key with only a scan code, and an ordinary letter with
  // both parts.
  console.keys = {Key{0xFF, 0}, Key{0, 0x3B}, Key{'y', 0x15}};
  EXPECT_EQ(local.local_key_code(), 0x00FF);  // a key FFh is still a key
  EXPECT_EQ(local.key_peek(), (Key{0xFF, 0}));
  EXPECT_EQ(local.key_read(), (Key{0xFF, 0}));
  EXPECT_EQ(local.local_key_code(), 0x3B00);  // F1: character 0, scan code 3Bh
  EXPECT_EQ(local.key_read(), (Key{0, 0x3B}));
  // The last read emptied the held key and no peek followed, so key_read() asks the console
  // itself.
  EXPECT_EQ(local.key_read(), (Key{'y', 0x15}));  // 0Eh without 0Dh takes the next key
  EXPECT_EQ(local.key_read(), (Key{0, 0}));       // none: no wait
  EXPECT_EQ(local.key_peek(), std::nullopt);
}

TEST_F(FossilTest, QueuedOutputIsSentBeforeEveryKeyWait) {
  ASSERT_EQ(remote.init(), kFossilSignature);
  transmit("Command? ");
  // transmit() alone only queues; nothing has reached the caller yet.
  EXPECT_EQ(line.sent(), "");
  console.keys = {Key{'a', 0x1E}};
  ASSERT_TRUE(remote.key_peek());  // a key waits: no reason to send yet
  EXPECT_EQ(line.sent(), "");
  // The held key must be taken first, or the next peek would find it again and send nothing.
  remote.key_read();
  EXPECT_EQ(remote.key_peek(), std::nullopt);
  EXPECT_EQ(line.sent(), "Command? ");

  transmit("More? ");
  // The earlier empty key_peek() has already flushed the console, so the test looks for a rise and
  // not a fixed count.
  int console_flushes = console.flushes;
  EXPECT_EQ(remote.peek(), kNothingWaiting);
  EXPECT_EQ(line.sent(), "Command? More? ");
  EXPECT_GT(console.flushes, console_flushes);

  transmit("Packing");
  remote.flush_output();
  EXPECT_EQ(line.sent(), "Command? More? Packing");
}

TEST_F(FossilTest, LineFunctionsReachTheLineAndAreHarmlessLocally) {
  ASSERT_EQ(remote.init(), kFossilSignature);
  line.arrive("junk");
  remote.purge_input();
  EXPECT_EQ(line.waiting(), 0u);
  transmit("discarded");
  // Only what is queued so far is dropped: "kept" is queued afterwards and leaves when deinit()
  // releases the line.
  remote.purge_output();
  transmit("kept");
  remote.deinit();
  EXPECT_EQ(line.sent(), "kept");
  EXPECT_FALSE(line.taken());
  EXPECT_EQ(remote.init(), kFossilSignature);  // taken again after a transfer
  remote.lower_dtr();
  EXPECT_EQ(line.hang_ups, 1);
  EXPECT_FALSE(low_byte(remote.status()) & kCarrierDetect);

  // None of these has a line to reach; the test is that they return, and that init() still answers
  // afterwards.
  local.purge_input();
  local.purge_output();
  local.lower_dtr();
  local.deinit();
  EXPECT_EQ(local.receive(), 0);
  EXPECT_EQ(local.init(), kFossilSignature);
}

TEST_F(FossilTest, ScreenWriteGoesToTheConsoleUnchanged) {
  // The cast to uint8_t keeps B0h intact where char is signed. The escape sequence must reach the
  // console byte for byte, since the driver does not interpret it.
  for (char c : std::string_view("\x1b[1;33mHi\r\n\xb0"))
    local.screen_write(static_cast<uint8_t>(c));
  EXPECT_EQ(console.shown, "\x1b[1;33mHi\r\n\xb0");
  EXPECT_EQ(line.sent(), "");
}

TEST_F(FossilTest, DriverInfoNamesRevisionsAndTheLineKind) {
  DriverInfo info = remote.driver_info();
  // The record's own size, 19, as a word with its low byte first: 19, then 0.
  EXPECT_EQ(info.record[0], 19);
  EXPECT_EQ(info.record[1], 0);
  EXPECT_EQ(info.record[2], 5);
  EXPECT_EQ(info.record[3], kDriverRevision);
  EXPECT_EQ(info.record[16], 80);
  EXPECT_EQ(info.record[17], 50);
  EXPECT_EQ(info.ident, "Linux line driver (fake)");

  EXPECT_EQ(local.driver_info().ident, "Linux line driver (local)");
  // Only the kind is asked of this line; init() is not called, so the driver does not take it.
  auto fd_line = platform::make_line("fd:3", 0);
  EXPECT_EQ(LineFossil(fd_line.get(), console).driver_info().ident, "Linux line driver (fd:3)");
}

}  // namespace
}  // namespace maildoor
