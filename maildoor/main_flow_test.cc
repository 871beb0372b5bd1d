#include "maildoor/main_flow.h"

#include <gtest/gtest.h>

namespace maildoor {
namespace {

TEST(MainFlowValues, AllowanceFollowsTheSpeedAndNeverPassesTheLimit) {
  struct Case {
    uint16_t record;
    uint32_t baud;
    long minutes;
    int16_t limit;
    uint16_t allowance;
  };
  for (const Case& c : {
           Case{1, 2400, 10, 995, 300},
           Case{1, 0, 10, 995, 600},        // a local call counts 60 a minute
           Case{1, 14400, 10, 995, 50},     // an unlisted speed counts 5 a minute
           Case{1, 38400, 137, 995, 995},   // 65760 would wrap to 224 in 16 bits
           Case{1, 38400, 137, -1, 65535},  // the limit is compared as unsigned
           Case{1, 2400, -3, 995, 995},     // a negative product gives the limit
           Case{0, 2400, 1, 995, 995},      // the SysOp's record always gets the limit
       }) {
    EXPECT_EQ(pack_allowance(c.record, c.baud, c.minutes, c.limit), c.allowance)
        << c.baud << " " << c.minutes;
  }
}

TEST(MainFlowValues, FirstNewNumber) {
  EXPECT_EQ(first_new_number(10, 1, 0), 11);
  EXPECT_EQ(first_new_number(0, 50, 0), 50);      // never below the first message
  EXPECT_EQ(first_new_number(0, 1, 800), 1);      // the mark only ever lowers it
  EXPECT_EQ(first_new_number(900, 1, 800), 800);  // a caller new to the door starts at the mark
  EXPECT_EQ(first_new_number(65535, 1, 0), 65535);
}

}  // namespace
}  // namespace maildoor
