/*
 * Plays visits to the configuration menu from strings of typed keys and checks what the caller
 * received, what the record holds in memory and on disk, and how the visit ended. An exit code of
 * -1 means the menu returned after M, 69 that the keys ran out and the caller timed out, and 83
 * that the record could not be saved. Each take() returns only the output since the one before,
 * with colour commands written as [n], so a test that runs the menu twice can check each run
 * alone. Changes made directly to user_.record reach the file only through store_record() or a
 * save by the menu.
 */
#include "maildoor/menus/config_menu.h"

#include "maildoor/menus/menu_test_support.h"

namespace maildoor::menus {
namespace {

using formats::Packer;
using formats::Protocol;

class ConfigMenu : public testing::MenuCall {
 protected:
  int menu(std::string_view keys) {
    // ctx() builds a new context for each run, mostly of references to the fixture's members, so
    // settings changed between two runs take effect in the second.
    return run(keys, [&] { configuration_menu(door_, ctx()); });
  }
};

// The home screen of a new caller with colour on: the record holds no protocol and no packer yet.
const std::string kHomeColour =
    "\r\n\n [44][36]\xB2\xB1\xB0\xB1\xB2 DVN Configuration \xB2\xB1\xB0\xB1\xB2[33][40]\r\n"
    "\nNo Protocol Selected and No Packer Selected\r\n"
    "\n  <[35]A[33]>reas to Read Selection\r\n"
    "  <[35]P[33]>acking Method Select\r\n"
    "  <[35]T[33]>ransfer Protocol Select\r\n"
    "  <[35]O[33]>ption Switch Toggles\r\n"
    "\n  <[35]M[33]>ain Dunvane Menu\r\n"
    "\n    [37]";

// The home screen without colour, with the defaults line and the flavour's texts.
std::string home(const std::string& tag, const std::string& defaults, const std::string& main) {
  // The text stops at "<M" because the caller of this helper passes the rest, starting with ">".
  return "\r\n\n \xB2\xB1\xB0\xB1\xB2 " + tag + " Configuration \xB2\xB1\xB0\xB1\xB2\r\n" +
         defaults +
         "\r\n\n  <A>reas to Read Selection\r\n  <P>acking Method Select\r\n"
         "  <T>ransfer Protocol Select\r\n  <O>ption Switch Toggles\r\n\n  <M" +
         main + "\r\n\n    ";
}

TEST_F(ConfigMenu, NewCallerSeesSearchAndNamedMailbagsOn) {
  door_.call.ansi = true;
  // O opens the switches, X matches none of them and goes back, M leaves.
  EXPECT_EQ(menu("OXM"), -1);
  EXPECT_EQ(take(),
            kHomeColour +
                "Option Toggles\r\n\n\n             [44][36]"
                "\xB2\xB1\xB0\xB1\xB2 Option Toggle Switches \xB2\xB1\xB0\xB1\xB2[33][40]\n"
                "\r\n   <[35]S[33]>earch for messages outside selected areas   - [37]>ON<[33]"
                "\r\n   <[35]U[33]>sing OMV 3.21 or later? ('Named Mailbags')  - [37]>ON<[33]"
                "\r\n   <[35]D[33]>etail messages during packing (>2400/Local) - Off"
                "\r\n   <[35]I[33]>nclude messages from you when packing mail  - Off"
                "\r\n   <[35]M[33]>aximum messages in each mailbag prompting   - Off\r\n"
                "\r\n   Type the first letter (any other key returns to menu):\r\n\n" +
                // X on the switches screen: straight back home, nothing changed
                kHomeColour + "Main Menu\r\n[37]");
  // Only U's bit is set in a new record; S shows ON above because its bit is clear.
  EXPECT_EQ(user_.record.options, 2);
  EXPECT_EQ(saved().options, 2);
}

TEST_F(ConfigMenu, WithQwkPacketsTheSwitchQComesLastAndTogglesBitFive) {
  door_.call.ansi = true;
  setup_.QWK = true;
  setup_.qwk_bbsid = "SAMPLE";
  user_.record.options = 0xC2;  // bits 6 and 7 set, as another program may have left them
  store_record();
  // The first O and Q turn the switch on; the second O draws the screen again to show the new
  // state, and X leaves it unchanged.
  EXPECT_EQ(menu("OQOXM"), -1);
  const std::string shown = take();
  EXPECT_NE(shown.find("\r\n   <[35]M[33]>aximum messages in each mailbag prompting   - Off"
                       "\r\n   <[35]Q[33]>WK packets for other offline readers        - Off\r\n"
                       "\r\n   Type the first letter"),
            std::string::npos);
  EXPECT_NE(shown.find("   QWK packets for other offline readers turned [37]>ON<\r\n[33]"),
            std::string::npos);
  EXPECT_NE(shown.find("   <[35]Q[33]>WK packets for other offline readers        - [37]>ON<[33]"
                       "\r\n"),
            std::string::npos);
  // 0xC2 with bit 5 (0x20) flipped is 0xE2; bits 1, 6 and 7 come through untouched.
  EXPECT_EQ(saved().options, 0xE2);

  // Without a BBSID to name the packet by, Q is not offered: the key changes nothing.
  setup_.qwk_bbsid.clear();
  // Q here acts like any unlisted key on the switches screen: it returns to the home screen, where
  // M then leaves.
  EXPECT_EQ(menu("OQM"), -1);
  EXPECT_EQ(take().find(">WK packets"), std::string::npos);
  EXPECT_EQ(saved().options, 0xE2);
}

TEST_F(ConfigMenu, HomeScreenByFlavourRingsAtOtherKeysAndCompletesTheEchoedLetter) {
  struct Case {
    Flavour flavour;
    std::string tag, main;
  } cases[] = {
      {Flavour::Kelvane, "KVN", ">ain KVN Menu"},
      {Flavour::Morvane, "MVN", ">ain MVN Menu"},
      {Flavour::Dunvane, "DVN", ">ain Dunvane Menu"},
  };
  for (const auto& c : cases) {
    door_.call.flavour = c.flavour;
    formats::set_protocol(user_.record, Protocol::zmodem);
    // The protocol and packer are set before each run, and Z later chooses the protocol already
    // set, so the same text h fits the home screen before and after.
    formats::set_packer(user_.record, Packer::lharc);
    // X and Q ring without a redraw; T is echoed and its screen finishes the word.
    EXPECT_EQ(menu("XQTZM"), -1);
    std::string h = home(c.tag, "\nDefaults are Z-MODEM with LHARC", c.main);
    // One bell for X and one for Q, both before the echoed T.
    EXPECT_EQ(take(), h +
                          "\a\aTransfer Protocol\r\n\n\n"
                          "Default Protocol is Currently Set to Z-MODEM\n\r\n"
                          "Please select from the following transfer protocols:\r\n\n"
                          "  <X>modem (slow!)\r\n  <Y>modem (better)\r\n  <Z>modem (best!)\r\n"
                          "  <S>elect later\r\n\n"
                          "Protocol -=> Z-MODEM\n\r\n" +
                          h + "Main Menu\r\n")
        << c.tag;
  }
}

TEST_F(ConfigMenu, EachSwitchInvertsOnlyItsBitAndIsSavedAtOnce) {
  struct Case {
    char key;
    uint8_t bit;
    std::string turned;
  } cases[] = {
      {'S', 0x01, "   Search for messages outside selected areas turned "},
      {'U', 0x02, "   Using OMV 3.21 or later? ('Named Mailbags') turned "},
      {'D', 0x04, "   Detail messages during packing (>2400/Local) turned "},
      {'I', 0x08, "   Include messages from you when packing mail turned "},
      {'M', 0x10, "   User-specified smaller maximum messages per mailbag "},
  };
  for (const auto& c : cases) {
    user_.record.options = 0xE2;  // the three unused bits set
    // Area choices are put in the record so that the end of the loop can show that toggling a
    // switch leaves them alone.
    formats::set_area_position(user_.record, 5, true);
    user_.record.area_bits[12] = 0x0ABC;
    store_record();
    // The caller toggles and then goes silent: the change is already in the file.
    const std::string keys = std::string("O") + c.key;
    // There is no M in the keys: after the toggle the menu waits at the home screen until the call
    // times out with 69.
    EXPECT_EQ(menu(keys), 69);
    auto first = saved();
    // From 0xE2, S gives 0xE3, U 0xE0, D 0xE6, I 0xEA and M 0xF2.
    EXPECT_EQ(first.options, 0xE2 ^ c.bit) << c.key;
    // S reads ON while its bit is clear: the new caller's ON turns off, the rest turn on.
    const bool now_on = c.key == 'S' || c.key == 'U' ? false : true;
    EXPECT_NE(take().find(c.turned + (now_on ? ">ON<\r\n" : "Off\r\n")), std::string::npos)
        << c.key;
    // The same two keys again flip the bit back, so the file returns to 0xE2 and the wording is
    // reversed.
    EXPECT_EQ(menu(keys), 69);
    EXPECT_EQ(saved().options, 0xE2) << c.key;
    EXPECT_NE(take().find(c.turned + (now_on ? "Off\r\n" : ">ON<\r\n")), std::string::npos)
        << c.key;
    EXPECT_EQ(saved().area_bits, first.area_bits);
    EXPECT_EQ(saved().area_bits[12], 0x0ABC);
    // Area position 5 is bit 5 of the first word.
    EXPECT_EQ(saved().area_bits[0], 1u << 5);
  }
}

TEST_F(ConfigMenu, PackerAndProtocolChoicesAreForcedAndKeepTheAreaBits) {
  // The first two rows choose twice in one visit, and the last choice must win. The rows with \x03
  // press two keys that are not choices before a valid one.
  struct Case {
    const char* keys;
    Packer packer;
    Protocol protocol;
    const char* confirmation;
  } cases[] = {
      {"PLPZ", Packer::pkzip, Protocol::ask, "Compression -=> PKZIP\n\r\n"},
      {"PAPL", Packer::lharc, Protocol::ask, "Compression -=> LHARC\n\r\n"},
      {"P\x03MA", Packer::pkarc, Protocol::ask, "Compression -=> PKARC\n\r\n"},
      {"TZTS", Packer::none, Protocol::ask, "Selected at download time\n\r\n"},
      {"TY", Packer::none, Protocol::ymodem, "Protocol -=> Y-MODEM\n\r\n"},
      {"T\x03QX", Packer::none, Protocol::xmodem, "Protocol -=> X-MODEM\n\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so that the setting a case does not touch is still at none or
    // ask.
    user_.record = formats::new_door_user("JOE CALLER");
    user_.record.point = 1;
    user_.record.options = 0xE2;
    user_.record.area_bits[12] = 0x0FFF;
    store_record();
    // The added M leaves from the home screen that follows the last choice.
    EXPECT_EQ(menu(std::string(c.keys) + "M"), -1) << c.keys;
    std::string shown = take();
    // The record in memory and the one read back from the file have to agree.
    for (const auto& r : {user_.record, saved()}) {
      EXPECT_EQ(formats::packer(r), c.packer) << c.keys;
      EXPECT_EQ(formats::protocol(r), c.protocol) << c.keys;
      // Only the low twelve bits of this word are compared.
      EXPECT_EQ(r.area_bits[12] & 0x0FFF, 0x0FFF) << c.keys;
      EXPECT_EQ(r.options, 0xE2) << c.keys;
    }
    // Keys that are not a choice ring; the menu comes back after the confirmation.
    const bool rang = std::string(c.keys).find('\x03') != std::string::npos;
    // The list of choices ends with "\r\n" and a further "\n", so two bells straight after it are
    // the two refused keys.
    EXPECT_EQ(shown.find("\r\n\n\a\a") != std::string::npos, rang) << c.keys;
    // The home screen begins with "\r\n\n \xB2", so this finds the confirmation only where the
    // menu follows it directly.
    EXPECT_NE(shown.find(std::string(c.confirmation) + "\r\n\n \xB2"), std::string::npos) << c.keys;
  }
}

TEST_F(ConfigMenu, ChoosingSelectLaterShowsNoProtocolOnTheDefaultsLine) {
  // Set in memory only, without store_record(): the screens are drawn from memory, and the file is
  // written when S is chosen.
  formats::set_protocol(user_.record, Protocol::ymodem);
  formats::set_packer(user_.record, Packer::pkarc);
  EXPECT_EQ(menu("TSM"), -1);
  EXPECT_EQ(take(),
            home("DVN", "\nDefaults are Y-MODEM with PKARC", ">ain Dunvane Menu") +
                "Transfer Protocol\r\n\n\nDefault Protocol is Currently Set to Y-MODEM\n\r\n"
                "Please select from the following transfer protocols:\r\n\n"
                "  <X>modem (slow!)\r\n  <Y>modem (better)\r\n  <Z>modem (best!)\r\n"
                "  <S>elect later\r\n\nSelected at download time\n\r\n" +
                home("DVN", "\nNo Protocol Selected with PKARC", ">ain Dunvane Menu") +
                "Main Menu\r\n");
  EXPECT_EQ(formats::protocol(saved()), Protocol::ask);
}

TEST_F(ConfigMenu, PackerScreenShowsTheCurrentPackerAndTheChoices) {
  door_.call.ansi = true;
  // P opens the packer screen and Z there means PKZIP, although Z means Z-modem on the protocol
  // screen.
  EXPECT_EQ(menu("PZM"), -1);
  std::string shown = take();
  EXPECT_NE(shown.find("Packing Method\r\n\n\nNo Default Packer has been Selected\n\r\n"
                       "Please select from the following compaction techniques:\r\n\n"
                       "[33]  PK<[35]Z[33]>ip (best!)\r\n  PK<[35]A[33]>rc (good)\r\n"
                       "  <[35]L[33]>HArc (slow!)\r\n\nCompression -=> PKZIP\n\r\n"),
            std::string::npos);
  // The home screen drawn after the choice joins the two tables' texts: no protocol, but the
  // packer just chosen.
  EXPECT_NE(shown.find("\nNo Protocol Selected with PKZIP\r\n"), std::string::npos);
}

TEST_F(ConfigMenu, AreasItemRunsTheAreaSelectionAndComesBackHome) {
  formats::set_defaults_marker(user_.record);
  door_.call.baud = 9600;
  door_.call.minutes_left = "5";
  // A opens the area selection, Q is not one of its items and so returns to this menu, and M
  // leaves.
  EXPECT_EQ(menu("AQM"), -1);
  const std::string h =
      home("DVN", "\nNo Protocol Selected and No Packer Selected", ">ain Dunvane Menu");
  EXPECT_EQ(take(), h + "Areas to Read\r\n\n" +
                        "At 9600 Baud, with 5 Minutes Available, You may Select up to 600 "
                        "Messages\r\nYou May Select More, but you would receive only the first "
                        "600 messages!\r\n\r\n\r\n \xB2\xB1\xB0\xB1\xB2 DVN Area Selection "
                        "\xB2\xB1\xB0\xB1\xB2\r\n\n  <S>elect from Complete List\r\n"
                        "  <A>dd Area(s) Not Selected\r\n  <D>elete Selected Area(s)\r\n\n\r"
                        "Other keys return to config menu\r\n\n    " +
                        h + "Main Menu\r\n");
  // The fixture starts this at 0; the area selection wrote it through the reference in the
  // context, and it matches the number shown to the caller.
  EXPECT_EQ(allowance_, 600);
}

TEST_F(ConfigMenu, AFileThatCannotBeWrittenEndsTheCallWith83AfterTheConfirmation) {
  std::filesystem::remove(root_ + "/DVN_CONF.SYS");
  // No M is needed, because the save after U ends the call before the menu can come back.
  EXPECT_EQ(menu("OU"), 83);
  // The switch's new state is the last thing sent, as it goes out before the save is tried.
  EXPECT_TRUE(take().ends_with("('Named Mailbags') turned Off\r\n"));
  std::string screen;
  // The error text is looked for on the door's own console, so its 25 rows are joined into one
  // string.
  for (int r = 1; r <= 25; ++r) screen += console_.screen().row_text(r);
  EXPECT_NE(screen.find("Unable to open DVN_CONF.SYS..."), std::string::npos);
}

}  // namespace
}  // namespace maildoor::menus
