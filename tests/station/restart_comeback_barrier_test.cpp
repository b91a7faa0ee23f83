// The restart barrier against each way a simulated bridge comes back from
// its restart: only a bridge back on its own port, recognised, is found, and
// its record then points at the new device path.
#include <gtest/gtest.h>

#include <string>

#include "records/fixed_text.h"
#include "station/restart_barrier.h"
#include "tests/station/port_world.h"

namespace {

using port_test::Bridge;
using port_test::PortWorld;
using port_test::Root;

struct ComebackCase {
    const char* name;
    // Appended to "RestartComeback=" in the bridge's section, so "otherport:root:3" reaches the
    // world as the line RestartComeback=otherport:root:3.
    const char* comeback;  // the world's RestartComeback
    bool found;
};

class RestartComebackBarrierTest : public testing::TestWithParam<ComebackCase> {};

TEST_P(RestartComebackBarrierTest, FindsOnlyABridgeBackOnItsPortAsAKnownChip) {
    const auto& param = GetParam();
    PortWorld world(
        Root(4) + Bridge("b1", "root:1", std::string("RestartComeback=") + param.comeback + "\n"));
    world.scanAndTieUp(1);
    const std::int32_t port = world.portOf("b1");
    ASSERT_GE(port, 0);
    // A copy of the path taken before the barrier runs; the later comparison needs the old text,
    // not the record as it then stands.
    const std::string before(records::FieldText(PortWorld::record(port).devicePath));
    ASSERT_EQ(before, world.diskPath("b1"));

    bool failed = false;
    EXPECT_EQ(station::RunRestartBarrier(port, 5, station::VendorRestart, failed), param.found);

    const auto record = PortWorld::record(port);
    // The return value and the failed flag are opposites in each of the four cases: a bridge that
    // is not found also sets the flag.
    EXPECT_EQ(failed, !param.found);
    EXPECT_EQ(record.refound, param.found ? 1 : 0);
    if (param.found) {
        // Two checks: the path has changed, and it is the one the world now gives the disk.
        EXPECT_NE(records::FieldText(record.devicePath), before);
        EXPECT_EQ(records::FieldText(record.devicePath), world.diskPath("b1"));
        EXPECT_EQ(record.chipType, 4);
    }
    // Stands outside the branch, so it also holds when the barrier gives up: a failed port is
    // still counted.
    EXPECT_EQ(records::ResetBarrierCount.load(), records::ActivePortCount.load());
}

INSTANTIATE_TEST_SUITE_P(Comebacks, RestartComebackBarrierTest,
                         testing::Values(ComebackCase{"NewPath", "newpath", true},
                                         ComebackCase{"Never", "never", false},
                                         ComebackCase{"OtherPort", "otherport:root:3", false},
                                         ComebackCase{"Unrecognised", "unrecognised", false}),
                         [](const testing::TestParamInfo<ComebackCase>& info) {
                             // Becomes part of the test's name, so it must be unique and hold only
                             // letters, digits and underscores.
                             return info.param.name;
                         });

}  // namespace
