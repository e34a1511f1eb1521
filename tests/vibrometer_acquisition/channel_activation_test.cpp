/*
 * Checks how the channels of a vibrometer's data stream are queried and switched, against a
 * simulated controller whose offer each test sets. The first helpers turn queries that answer
 * through a pointer into plain values, and Take_Lists picks the lists written to the device out of
 * its request log. Depending on the data format, the answers follow the device's own lists or
 * fixed rules.
 */
#include "tests/vibrometer_acquisition/rig.h"

namespace vib_test {
namespace {

template <typename Result, typename... Arguments>
Result Ask(const Rig& rig, auto query, Arguments... arguments)
{
    // Starts as false or 0, so that the caller gets a defined value even after a failed query,
    // which is recorded without ending the test.
    Result result{};
    EXPECT_OK(query(rig.communication, arguments..., &result));
    return result;
}

bool Is_Available(const Rig& rig, int32_t type, int32_t number)
{
    return Ask<bool>(rig, VibChannelActivationIsChannelAvailable, type, number);
}

bool Is_Enabled(const Rig& rig, int32_t type, int32_t number)
{
    return Ask<bool>(rig, VibChannelActivationIsChannelEnabled, type, number);
}

bool Is_Supported(const Rig& rig, int32_t type)
{
    return Ask<bool>(rig, VibChannelActivationIsChannelTypeSupported, type);
}

int32_t Channel_Count(const Rig& rig, int32_t type)
{
    return Ask<int32_t>(rig, VibChannelActivationMaxChannelCount, type);
}

/// The tag and the numbers of each list that was set.
using Lists = std::vector<std::pair<int, std::vector<int16_t>>>;

Lists Take_Lists(Rig& rig)
{
    Lists lists;
    for (const Request& request : rig.device.Take_Requests()) {
        if (request.verb == Verb::Set)
            lists.emplace_back(request.item.tag, request.value.Elements<int16_t>());
    }
    return lists;
}

TEST(Channel_Activation, Each_Change_Sends_The_Whole_List_Of_The_Type)
{
    Rig rig(4, UDP);
    const int32_t comm = rig.communication;
    rig.device.Offer(Velocity, {2, 0}, 4, 3);

    EXPECT_OK(VibChannelActivationEnableChannel(comm, Velocity, 0));
    // The number is cut to 16 bits: 65537 - 65536 is 1, which joins the end of the list. Enabling
    // an active channel or disabling an inactive one still sends the list, unchanged.
    EXPECT_OK(VibChannelActivationEnableChannel(comm, Velocity, 65537));
    EXPECT_OK(VibChannelActivationDisableChannel(comm, Velocity, 2));
    EXPECT_OK(VibChannelActivationDisableChannel(comm, Velocity, 3));
    EXPECT_OK(VibChannelActivationEnableChannel(comm, One_Bit, 0));
    EXPECT_EQ(Take_Lists(rig), (Lists{{25, {2, 0}}, {25, {2, 0, 1}}, {25, {0, 1}}, {25, {0, 1}}, {24, {0}}}));
    EXPECT_TRUE(Is_Enabled(rig, Velocity, 1));
    EXPECT_FALSE(Is_Enabled(rig, Velocity, 2));
    EXPECT_FALSE(Is_Enabled(rig, Displacement, -1));

    EXPECT_OK(VibChannelActivationDisableAllChannels(comm));
    EXPECT_EQ(Take_Lists(rig), (Lists{{25, {}}, {28, {}}, {26, {}}, {27, {}}, {24, {}}}));
}

TEST(Channel_Activation, A_Channel_Is_Available_If_It_Exists_And_The_Limit_Leaves_Room)
{
    Rig rig(4, UDP);
    // Three channels exist and two may be active. With {0, 1} the limit is reached, so 2 is
    // refused, while 1 stays available because it is active already and takes no further room.
    const struct {
        std::vector<int16_t> active;
        int32_t number;
        bool available;
    } cases[] = {{{0}, 2, true}, {{0}, 3, false}, {{0}, -1, false}, {{0, 1}, 2, false}, {{0, 1}, 1, true}};
    for (const auto& [active, number, available] : cases) {
        rig.device.Offer(Velocity, active, 3, 2);
        EXPECT_EQ(Is_Available(rig, Velocity, number), available) << number;
    }

    // A limit of -1 is an error and does not count as "no room"; the caller's value is left as it
    // was.
    rig.device.Offer(Velocity, {0}, 3, -1);
    bool untouched = true;
    EXPECT_STATUS(VibChannelActivationIsChannelAvailable(rig.communication, Velocity, 0, &untouched), Fails(2000));
    EXPECT_TRUE(untouched);
}

TEST(Channel_Activation, A_Channel_Count_Is_Kept_Only_Once_Availability_Was_Asked)
{
    Rig rig(4, UDP);
    EXPECT_EQ(Channel_Count(rig, Velocity), 1);
    rig.device.Offer(Velocity, {0}, 2);
    EXPECT_EQ(Channel_Count(rig, Velocity), 2);
    // This query makes the count stick: the device offers 3 afterwards, but 2 is still reported.
    // Before it, the count follows the device.
    Is_Available(rig, Velocity, 0);
    rig.device.Offer(Velocity, {0}, 3);
    EXPECT_EQ(Channel_Count(rig, Velocity), 2);
}

TEST(Channel_Activation, A_Type_That_Is_Not_Offered_Has_No_Channels)
{
    Rig rig(3, UDP);
    rig.device.Offer(Velocity, {0});
    EXPECT_TRUE(Is_Supported(rig, Velocity));
    EXPECT_FALSE(Is_Supported(rig, Nine_Bit));
    EXPECT_FALSE(Is_Available(rig, Nine_Bit, 0));
    EXPECT_EQ(Channel_Count(rig, Nine_Bit), 0);

    // Availability and count answer for such a type with false and 0, but asking whether its
    // channel is enabled, or enabling it, is an error.
    const auto refused = Fails(2002, "(Channel type is not supported by the device)");
    bool enabled = false;
    EXPECT_STATUS(VibChannelActivationIsChannelEnabled(rig.communication, Nine_Bit, 0, &enabled), refused);
    EXPECT_STATUS(VibChannelActivationEnableChannel(rig.communication, Nine_Bit, 0), refused);
}

TEST(Channel_Activation, Every_REV_500_Stream_Marks_Its_Received_Frames_Though_No_Tag_Names_The_Mark)
{
    // Format 4 has no such mark, and there the queries answer false and 0 without failing.
    for (const auto& [format, marked] : {std::pair(3, true), {5, true}, {4, false}}) {
        SCOPED_TRACE(format);
        Rig rig(static_cast<int16_t>(format), UDP);
        rig.device.Offer(Velocity, {0});
        EXPECT_EQ(Is_Supported(rig, Received), marked);
        EXPECT_EQ(Channel_Count(rig, Received), marked ? 1 : 0);
        EXPECT_EQ(Is_Available(rig, Received, 0), marked);
        EXPECT_FALSE(Is_Available(rig, Received, 1));
        if (marked) {
            EXPECT_TRUE(Is_Enabled(rig, Received, 0));
            EXPECT_FALSE(Is_Enabled(rig, Received, 1));
        }
    }
}

TEST(Channel_Activation, An_Unknown_Tag_Is_Refused)
{
    Rig rig(4, UDP);
    // 25 is a known tag, yet no list goes out for it either: the unknown one is found before the
    // first write.
    rig.device.Define(daq::Offered_Tags, Int16s({25, 29}));
    EXPECT_STATUS(VibChannelActivationDisableAllChannels(rig.communication),
                  Fails(2000, "Cannot convert unknown miscellaneous tag to channel type."));
    EXPECT_EQ(Take_Lists(rig), Lists());
}

TEST(Channel_Activation, An_REV_500_Without_The_Command_Follows_Fixed_Rules)
{
    Rig rig(30, UDP); // It has a displacement decoder, but none for acceleration.
    for (int32_t type = 0; type <= 8; ++type) {
        SCOPED_TRACE(type);
        // Type 6 is offered but begins switched off, the only one of the five for which supported
        // and enabled differ.
        const bool offered = (type >= 1 && type <= 4) || type == 6;
        EXPECT_EQ(Is_Supported(rig, type), offered);
        EXPECT_EQ(Channel_Count(rig, type), offered ? 1 : 0);
        EXPECT_EQ(Is_Available(rig, type, 0), offered);
        EXPECT_EQ(Is_Enabled(rig, type, 0), offered && type != 6);
    }
    EXPECT_FALSE(Is_Available(rig, Velocity, 1));
    EXPECT_FALSE(Is_Enabled(rig, Velocity, 1));

    // Velocity and displacement now follow the switches of their outputs, 0 for off and 1 for on.
    rig.device.Define({7, 0, 796}, Int16(0));
    rig.device.Define({9, 0, 796}, Int16(1));
    EXPECT_TRUE(Is_Enabled(rig, Displacement, 0));
    EXPECT_FALSE(Is_Enabled(rig, Velocity, 0));
    rig.device.Remove({7, 0, 796}); // The output cannot be switched at all.
    EXPECT_TRUE(Is_Enabled(rig, Velocity, 0));

    const auto refused = Fails(2001, "(The device does not support the DaqActiveChannels command.)");
    EXPECT_STATUS(VibChannelActivationEnableChannel(rig.communication, Velocity, 0), refused);
    EXPECT_STATUS(VibChannelActivationDisableChannel(rig.communication, Velocity, 0), refused);
    EXPECT_STATUS(VibChannelActivationDisableAllChannels(rig.communication), refused);

    // With format 4 the fixed rules do not apply, and without the command even the question
    // whether a type is supported fails.
    rig.device.Define(daq::Data_Format, Int16(4));
    bool supported = false;
    EXPECT_STATUS(VibChannelActivationIsChannelTypeSupported(rig.communication, Velocity, &supported),
                  Fails(2001, "(Unable to determine channel activation.)"));
}

} // namespace
} // namespace vib_test
