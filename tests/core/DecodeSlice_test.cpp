#include "DecodeSlice.h"

#include "FakeSystem.h"
#include "System.h"

#include <gtest/gtest.h>

namespace {

// Work spent in units of `unit` until the slice ends: how many units it took, and what
// the slice read of the clock.
struct SliceCase {
    const char* name;
    uint64_t work_limit;
    uint64_t look_work;
    uint32_t ticks_per_call; // the clock's step at each reading
    bool input;              // an input waits from the start
    uint64_t unit;
    int units; // the units the slice takes, the last one included
};

class DecodeSliceEnds : public ::testing::TestWithParam<SliceCase> {};

TEST_P(DecodeSliceEnds, OnWhicheverComesFirstAfterAUnitOfWork) {
    const SliceCase& row = GetParam();
    FakeSystem fake;
    the_system = &fake;
    fake.ticks_per_call = row.ticks_per_call;
    if (row.input) fake.post_message(MSG_HELP, 0);
    DecodeSlice slice{row.work_limit};
    slice.look_work = row.look_work;
    DecodeSlice_begin(&slice, FIRST_SLICE_MS);
    EXPECT_TRUE(DecodeSlice_open(&slice));
    int units = 1;
    while (DecodeSlice_spend(&slice, row.unit) && units < 100000)
        ++units;
    EXPECT_EQ(units, row.units);
    EXPECT_FALSE(DecodeSlice_open(&slice));
    EXPECT_FALSE(DecodeSlice_spend(&slice, 1)) << "an ended slice stays ended";
    // A new slice begins afresh.
    DecodeSlice_begin(&slice, FIRST_SLICE_MS);
    EXPECT_TRUE(DecodeSlice_open(&slice));
    the_system = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Slices, DecodeSliceEnds,
                         ::testing::Values(
                             // The work bound alone: the clock does not move, nothing waits.
                             SliceCase{"work", 100, 10, 0, false, 10, 10},
                             // A unit past the whole bound still ends the slice after it, never before.
                             SliceCase{"one_unit_past_the_work", 5, 10, 0, false, 10, 1},
                             // The clock, read once at the first work and then at every look: 100 ms at 1 a
                             // reading is the 100th look.
                             SliceCase{"time", SLICE_WORK_LIMIT, 10, 1, false, 10, 100},
                             // An input waiting is seen at the first look, not before.
                             SliceCase{"input", SLICE_WORK_LIMIT, 30, 0, true, 10, 3},
                             SliceCase{"input_within_a_unit", SLICE_WORK_LIMIT, 30, 0, true, 1000, 1}),
                         [](const ::testing::TestParamInfo<SliceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DecodeSlice, OutsideTheMainLoopNothingIsBoundedNorLookedAt) {
    FakeSystem fake;
    the_system = &fake;
    fake.post_message(MSG_HELP, 0);
    DecodeSlice slice{1};
    slice.look_work = 1;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(DecodeSlice_spend(&slice, 1000));
    EXPECT_TRUE(DecodeSlice_open(&slice));
    EXPECT_FALSE(DecodeSlice_input_waits(&slice));
    EXPECT_EQ(fake.count("get_ticks"), 0);
    // Ended and stopped again, the main loop's bounds are gone.
    DecodeSlice_begin(&slice, LATER_SLICE_MS);
    EXPECT_TRUE(DecodeSlice_input_waits(&slice));
    DecodeSlice_end(&slice);
    EXPECT_FALSE(DecodeSlice_open(&slice));
    DecodeSlice_stop(&slice);
    EXPECT_TRUE(DecodeSlice_open(&slice));
    EXPECT_TRUE(DecodeSlice_spend(&slice, 1000));
    the_system = nullptr;
}

} // namespace
