/*
 * Checks that CAT off leaves as one write of six bytes, the frame and the serial line end
 * together, not as two pieces.
 */
#include "control/cat_switch.h"

#include <gtest/gtest.h>

#include "platform/serial_channel.h"
#include "testing/program_test.h"
#include "testing/wire_bytes.h"

namespace korvel {
namespace {

using namespace korvel::testing;

TEST_F(ProgramTest, CatOffPutsSixBytesOnTheWireInOneWrite) {
  open_serial(kCom2Settings);
  send_cat_off();
  EXPECT_EQ(fm.wire(), kCatOff);
  ASSERT_EQ(fm.writes().size(), 1u);
}

}  // namespace
}  // namespace korvel
