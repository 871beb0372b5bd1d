// Checks of the shared record files a call may have been writing when it ended: each must hold
// whole records only, and every record must decode.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/door_user.h"
#include "formats/hudson.h"
#include "platform/testing/file_bytes.h"

namespace e2e {

// DVN_CONF.SYS: whole 76-byte records, the 0x00 sentinel first and the 0xFF one last, the users
// between them decoding and sorted by name, each name once.
::testing::AssertionResult door_users_sound(const std::string& path,
                                            std::vector<formats::DoorUserRecord>* users = nullptr);

// MSGHDR.BBS and MSGTOIDX.BBS in `dir`: whole records that decode, one to-index entry a header.
::testing::AssertionResult message_base_sound(
    const std::string& dir, std::vector<formats::HudsonHeader>* headers = nullptr);

}  // namespace e2e
