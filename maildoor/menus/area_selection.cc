/*
 * Runs the screen on which a caller chooses message areas. area_selection works out the allowance,
 * stores it in the context, finds the way of selecting, lets one of three dialogues edit the area
 * table and then offers to save the result. The shared state is that table in MenuContext:
 * default_selection marks an area as chosen, open_areas opens it for this call, and an answer in a
 * dialogue sets or clears both together. The two listings only read the table; the counts they
 * return tell the add and delete loops when nothing is left.
 */
#include "maildoor/menus/area_selection.h"

#include "maildoor/bundle/summary.h"
#include "maildoor/call/caller.h"
#include "maildoor/call/input.h"
#include "maildoor/call/output.h"
#include "maildoor/call/question.h"

namespace maildoor::menus {

namespace {

// Goes between the entries of a row. Four entries of 19 columns and three separators make 79
// columns, so a full row stays within an 80-column screen.
constexpr const char* kSeparator = "\xB3";

// The selection's texts, their colours marked; the counts and the areas' names and tags are put
// in between them.
constexpr const char* kNoDefaultsNote =
    "\r\nNOTE:  You do not currently have a default selection of groups saved."
    "\r\n       In order to save one for future use, you must Select from all"
    "\r\n       groups and not from only groups with new mail.  If you do this"
    "\r\n       now, in the future you will only have to accept your defaults,"
    "\r\n       and the program will tell you how many new messages are waiting."
    "\r\n\n";
constexpr const char* kNewOnlyQuestion = "[31]Select Only from Groups with New Mail? (Y/N) ";
constexpr const char* kYes = "[37]Yes[33]";
constexpr const char* kNo = "NO";
constexpr const char* kGroupNew = "\r\nGroup %d - ([0;1;5]%d[0;1;33] New) \"";
constexpr const char* kGroup = "\r\nGroup %d - \"";
constexpr const char* kGroupQuestion = "[33]\" (Y/N/?) ? ";
constexpr const char* kGroupHelp = "\r\nArea Description is '%s' - Select? (Y/N) ";
constexpr const char* kCompleteListHeading = "[36]\r\n\nDo you want:[33]";
// The %ld takes complete_list's running total, which is a long; the type and the format have to
// change together.
constexpr const char* kSelectedSoFar = " ([0;1;5]%ld[0;1;33] Selected)";
constexpr const char* kNothingToAdd = "\r\nNo Available Area Unselected...\r\n[0][1]";
constexpr const char* kAddQuestion =
    "[37]\r\nArea number to [1][36]Add[0][37]? (press <ENTER> to exit) ";
constexpr const char* kNothingToDelete = "\n\rYou have no areas left to delete...\n\r";
constexpr const char* kDeleteQuestion =
    "[37]\n\rArea number to [5][31]Delete[0][1][37]? (press <ENTER> to exit) ";
constexpr const char* kWays =
    "\r\n\n  <[35]S[33]>elect from Complete List\r\n  <[35]A[33]>dd Area(s) Not Selected\r\n"
    "  <[35]D[33]>elete Selected Area(s)\r\n\n\r[37]Other keys return to config menu\r\n\n    ";
constexpr const char* kSaveQuestion =
    "[37]\r\nSave these group selections as your \"default\"? (Y/N) ";
constexpr const char* kDefaultGroupsHeading =
    "Default Message Groups (highlighted = new messages)\r\n\n[0]";
constexpr const char* kUnselectedHeading = "\r\nAvailable Unselected Groups\r\n\r\n";

struct Rate {
  uint32_t baud;
  int per_minute;
  const char* text;
};

// Messages per minute left, by the speed of the line, fastest first; the local call (0) is a
// row of its own.
constexpr Rate kRates[] = {
    {38400, 480, "At 38400 Baud, with "}, {19200, 240, "At 19200 Baud, with "},
    {9600, 120, "At 9600 Baud, with "},   {4800, 60, "At 4800 Baud, with "},
    {2400, 30, "At 2400 Baud, with "},    {1200, 15, "At 1200 Baud, with "},
};
constexpr Rate kLocal = {0, 60, "Local Access, with "};
// Serves nonzero speeds below 1200. At 600 baud, 10 minutes give 10 x 5 = 50 messages, and the
// text still says 300.
constexpr Rate kOtherSpeed = {300, 5, "At 300 Baud, with "};

// A speed the table does not list (14400, 28800, 115200 as a host on Linux always says) counts
// as the fastest row at or below it, and the text names the caller's own speed; below 1200 the
// slowest row holds.
std::pair<const Rate&, std::string> rate_for(uint32_t baud) {
  // Zero has to be caught before the loop: no row equals it or lies below it, so it would
  // otherwise end up with the 300 baud rate.
  if (baud == 0) return {kLocal, kLocal.text};
  for (const Rate& r : kRates) {
    if (r.baud == baud) return {r, r.text};
    // The rows run from fast to slow, so the first one below the speed is the nearest. 28800
    // passes 38400, stops at 19200 and gets 240 a minute; in another row order it could stop too
    // early.
    if (r.baud < baud) return {r, cformat("At %lu Baud, with ", static_cast<unsigned long>(baud))};
  }
  return {kOtherSpeed, kOtherSpeed.text};
}

bool has_defaults(const MenuContext& ctx) { return formats::has_saved_defaults(ctx.user.record); }

// One area of a listing: its number, its tag (highlighted when it has new mail).
void list_entry(Caller& caller, int i, const bbsdata::AreaEntry& a, int number_colour_1,
                int number_colour_2) {
  // Both forms fill three columns, right-aligned in colour and left-aligned without, so the
  // columns line up for numbers up to 999.
  if (caller.call.ansi)
    send_marked(caller, cformat("[%d][%d]%3d", number_colour_1, number_colour_2, i));
  else
    send_text(caller, cformat("%-3d", i));
  send_marked(caller, a.new_count != 0 ? "[0][1]" : "[0]");
  // The tag is padded and also cut to 16 characters, because a longer one would push the rest of
  // the row out of line.
  send_text(caller, cformat("%-16.16s", a.tag.c_str()));
}

// The area number at the start of a field of up to four characters; 0 when there is none.
long read_area_number(Caller& caller) { return decimal_value(read_field(caller, 4)); }

// The note for a caller without saved defaults, then "Select Only from Groups with New Mail?";
// true for Y.
bool ask_new_only(Caller& caller, MenuContext& ctx) {
  send_marked(caller, "[35]");
  // The same test that prints this note also makes ask_selection_way skip its menu, so the note
  // explains why the caller landed in the complete list.
  if (!has_defaults(ctx)) send_text(caller, kNoDefaultsNote);
  send_marked(caller, kNewOnlyQuestion);
  const bool new_only = ask_key(caller, {.keys = "NY", .ctrl_c_ends = true}) == 'Y';
  ctx.defaults_accepted = new_only;
  send_marked(caller, new_only ? kYes : kNo);
  return new_only;
}

// Every run offers the areas that were open when the list first ran in this call.
void restore_open_areas(MenuContext& ctx) {
  // complete_list closes the areas it does not select, so without this a second run could offer
  // only what the first one left open. The first run copies the flags aside and later runs copy
  // them back, which also undoes changes that adding or deleting made to open_areas in between.
  for (auto& a : ctx.areas) {
    if (!ctx.remembered.complete_list_ran)
      a.open_areas_saved = a.open_areas;
    else
      a.open_areas = a.open_areas_saved;
  }
  ctx.remembered.complete_list_ran = true;
}

// "Group n - ... (Y/N/?) ? " and its answer; ? shows the area's tag and asks again, Ctrl-C ends
// the call.
uint8_t ask_group(Caller& caller, size_t i, const bbsdata::AreaEntry& a, bool new_only) {
  // Only the new-mail form shows a count. The 'Y' or 'N' comes back to the caller, which prints
  // the Yes or NO itself.
  if (new_only)
    send_marked(caller, cformat(kGroupNew, static_cast<int>(i), static_cast<int>(a.new_count)));
  else
    send_text(caller, cformat(kGroup, static_cast<int>(i)));
  send_marked(caller, "[31]");
  send_text(caller, a.name);
  send_marked(caller, kGroupQuestion);
  // The callback handles keys outside Y and N. It reacts to '?' alone, and the question stays open
  // until an accepted key arrives.
  return ask_key(caller, {.keys = "YN", .ctrl_c_ends = true}, [&](uint8_t k) {
    if (k == '?') send_text(caller, cformat(kGroupHelp, a.tag.c_str()));
  });
}

// Decides every row of the table afresh: an area ends up with both flags set or both clear,
// whatever an earlier choice had left there.
void complete_list(Caller& caller, MenuContext& ctx) {
  const bool new_only = ask_new_only(caller, ctx);
  send_marked(caller, kCompleteListHeading);
  long total = 0;
  // Has to come before the loop, which reads open_areas to decide what to offer and overwrites it
  // as it goes.
  restore_open_areas(ctx);

  for (size_t i = 0; i < ctx.areas.size(); ++i) {
    auto& a = ctx.areas[i];
    // An area is left out when it has no name, is closed, or has no new mail while only new mail
    // is wanted. Being left out also deselects it, so a default chosen earlier is lost if its area
    // has nothing new today.
    if (a.name.empty() || !a.open_areas || (new_only && a.new_count == 0)) {
      a.open_areas = false;
      a.default_selection = false;
      continue;
    }
    if (ask_group(caller, i, a, new_only) == 'Y') {
      total += a.new_count;
      send_marked(caller, kYes);
      // The total includes the area just accepted: after areas with 2 and 5 new messages the
      // caller has seen 2 and then 7.
      if (new_only) send_marked(caller, cformat(kSelectedSoFar, total));
      a.open_areas = true;
      a.default_selection = true;
    } else {
      a.open_areas = false;
      a.default_selection = false;
      send_text(caller, kNo);
    }
  }
}

void add_areas(Caller& caller, MenuContext& ctx) {
  int listed = list_default_groups(caller, ctx.areas, nullptr);
  // Estimates the screen lines in use after the default listing, which pauses after every 72
  // entries, so only the rows since then count. With 76 listed, 76 % 72 = 4 makes one row, and 1 +
  // 7 gives 8.
  int lines = ((listed % 72) / 4) + 7;
  for (;;) {
    if (list_unselected_groups(caller, ctx.areas, lines) == 0) {
      send_marked(caller, kNothingToAdd);
      return;
    }
    // The default listing is not repeated inside the loop, so from the second round on its rows no
    // longer count.
    lines = 7;
    send_marked(caller, kAddQuestion);
    long a = read_area_number(caller);
    // The range check comes before the table is indexed. A number outside it changes nothing and
    // the question is asked again; 0 also falls outside and ends the loop below.
    if (a >= 1 && a <= bbsdata::kAreaCount) {
      auto& area = ctx.areas[static_cast<size_t>(a)];
      // An area without a tag would not show in either listing, so its number is ignored here.
      if (!area.tag.empty()) {
        area.default_selection = true;
        area.open_areas = true;
      }
    }
    send_text(caller, "\r\n");
    if (a == 0) break;
  }
  send_text(caller, "\r\n");
  list_default_groups(caller, ctx.areas, nullptr);
}

void delete_areas(Caller& caller, MenuContext& ctx) {
  for (;;) {
    // The listing is shown again before each question, so the caller sees the effect of the last
    // number; an empty one ends the loop without asking.
    if (list_default_groups(caller, ctx.areas, nullptr) == 0) {
      send_text(caller, kNothingToDelete);
      return;
    }
    send_marked(caller, kDeleteQuestion);
    long a = read_area_number(caller);
    if (a >= 1 && a <= bbsdata::kAreaCount) {
      auto& area = ctx.areas[static_cast<size_t>(a)];
      // Neither flag is looked at first, so a number in range closes its area even when that area
      // was not in the listing.
      area.default_selection = false;
      area.open_areas = false;
    }
    send_text(caller, "\r\n");
    send_text(caller, "\r\n");
    if (a == 0) break;
  }
  send_text(caller, "\r\n");
  list_default_groups(caller, ctx.areas, nullptr);
}

}  // namespace

// Multiplies the rate for the line by the minutes left and caps the product. For 20 minutes at
// 2400 baud and a limit of 500, shown is 600, capped is true and allowance is 500.
Allowance allowance_for(bool sysop_record, uint32_t baud, const std::string& minutes_left,
                        int16_t limit) {
  // As an unsigned value a negative limit becomes a large one: -1 gives a cap of 65535.
  const auto cap = static_cast<uint16_t>(limit);
  Allowance a;
  if (sysop_record) {
    a.text = "As SysOp, ";
    a.sysop = true;
    a.shown = cap;
    a.allowance = cap;
    return a;
  }
  const auto [r, text] = rate_for(baud);
  a.text = text;
  a.minutes = decimal_value(minutes_left);
  int64_t product = 0;
  // The minutes come from text and can be huge. An overflow is pinned to the end of the range that
  // matches their sign, which the rates, being positive, do not alter.
  if (__builtin_mul_overflow(static_cast<int64_t>(r.per_minute), static_cast<int64_t>(a.minutes),
                             &product))
    product = a.minutes < 0 ? INT64_MIN : INT64_MAX;
  a.shown = product;
  a.capped = product < 0 || product > cap;
  // The narrowing loses nothing, since an uncapped product lies between 0 and a 16-bit cap.
  a.allowance = a.capped ? cap : static_cast<uint16_t>(product);
  return a;
}

namespace {

// "At 2400 Baud, with ..." and how many messages the caller may select, with the board's cap.
void show_allowance(Caller& caller, MenuContext& ctx) {
  colour(caller, 36);
  Allowance al =
      allowance_for(ctx.sysop_record, caller.call.baud, caller.call.minutes_left, ctx.setup.Limit);
  send_text(caller, al.text);
  if (!al.sysop) send_text(caller, cformat("%ld Minutes Available, ", al.minutes));
  send_text(caller,
            cformat("You may Select up to %lld Messages\r\n", static_cast<long long>(al.shown)));
  // Stored before any area is chosen, so it holds even if the caller leaves the menu without
  // selecting.
  ctx.allowance = al.allowance;
  if (al.capped) {
    const auto limit = static_cast<uint16_t>(ctx.setup.Limit);
    if (limit == 995)
      send_text(caller, "However, the Maximum Allowed for the \"OMV\" Response Program is 995\r\n");
    else
      send_text(caller,
                cformat("However, the Maximum Allowed on this board for one mailbag is %u\r\n",
                        static_cast<unsigned>(limit)));
  }
  send_text(caller,
            cformat("You May Select More, but you would receive only the first %u messages!\r\n",
                    static_cast<unsigned>(ctx.allowance)));
  send_text(caller, "\r\n");
}

void show_selection_title(Caller& caller) {
  send_marked(caller, std::string("\r\n [44][36]") +
                          flavour_row(caller.call.flavour).selection_title + "[0][1][33]");
}

// How to select: a caller with saved defaults gets the menu and answers with one key; a caller
// without them selects from the complete list ('S').
uint8_t ask_selection_way(Caller& caller, const MenuContext& ctx) {
  if (!has_defaults(ctx)) return 'S';
  send_marked(caller, kWays);
  // No accepted keys are named, so whichever key comes is returned and select_areas sorts it out.
  // Ctrl-C does not end the call here, unlike at the Y/N questions.
  return ask_key(caller, {});
}

// Runs the way chosen; false for any other key, which changes nothing.
bool select_areas(Caller& caller, MenuContext& ctx, uint8_t way) {
  switch (way) {
    case 'S':
      complete_list(caller, ctx);
      return true;
    case 'A':
      add_areas(caller, ctx);
      return true;
    case 'D':
      delete_areas(caller, ctx);
      return true;
    default:
      return false;
  }
}

void offer_to_save_defaults(Caller& caller, MenuContext& ctx) {
  send_marked(caller, kSaveQuestion);
  if (ask_key(caller, {.keys = "YN", .ctrl_c_ends = true}) == 'Y') {
    send_text(caller, "Yes!");
    save_default_areas(caller, ctx);
  } else {
    send_text(caller, kNo);
  }
  send_text(caller, "\r\n");
}

}  // namespace

void area_selection(Caller& caller, MenuContext& ctx) {
  show_allowance(caller, ctx);
  show_selection_title(caller);
  // The way is asked for first, as the argument. The save question follows each of the three
  // dialogues, even one that changed nothing.
  if (!select_areas(caller, ctx, ask_selection_way(caller, ctx)))
    return;  // nothing asked, nothing saved
  offer_to_save_defaults(caller, ctx);
}

int list_default_groups(Caller& caller, const bbsdata::AreaTable& areas, bundle::Summary* summary) {
  send_marked(caller, kDefaultGroupsHeading);
  int count = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const auto& a = areas[i];
    if (a.tag.empty() || !a.default_selection) continue;
    list_entry(caller, static_cast<int>(i), a, 1, 36);
    ++count;
    // The summary gets the entry's position in the listing, counted from 1, and not its area
    // number.
    if (summary) summary->default_group_entry(a.tag, static_cast<unsigned>(count));
    // Resets the colour so that a highlighted tag does not carry over into the separator.
    colour(caller, 0);
    // 72 is a multiple of 4, so the row also ends below and a second line break follows the pause.
    if (count % 72 == 0) {
      send_text(caller, "\r\n");
      pause(caller);
    }
    send_text(caller, count % 4 == 0 ? "\r\n" : kSeparator);
  }
  colour(caller, 1);
  if (summary) summary->default_groups_end(static_cast<unsigned>(count));
  // A count divisible by 4 has already ended its last row; this closes a partial one. An empty
  // listing adds no line.
  if (count % 4 != 0) send_text(caller, "\r\n");
  return count;
}

int list_unselected_groups(Caller& caller, const bbsdata::AreaTable& areas, int lines_in_use) {
  int lines = lines_in_use;
  if (lines > 21) {
    // With more than 21 lines in use the heading and first rows would run off the screen, so the
    // pause comes first and counting restarts at 3.
    pause(caller);
    lines = 3;
  }
  int count = 0;
  send_text(caller, kUnselectedHeading);
  for (size_t i = 0; i < areas.size(); ++i) {
    const auto& a = areas[i];
    if (a.tag.empty() || a.default_selection) continue;
    list_entry(caller, static_cast<int>(i), a, 33, 1);
    ++count;
    colour(caller, 0);
    if (count % 4 == 0) {
      send_text(caller, "\r\n");
      // Counts finished rows, not entries. Starting from 7, the seventeenth row makes 24 and
      // pauses after 68 entries; from 0 the next pause takes 24 rows, or 96 entries.
      if (++lines > 23) {
        send_text(caller, "\r\n");
        pause(caller);
        lines = 0;
      }
    } else {
      send_text(caller, kSeparator);
    }
  }
  colour(caller, 1);
  if (count % 4 != 0) send_text(caller, "\r\n");
  return count;
}

}  // namespace maildoor::menus
