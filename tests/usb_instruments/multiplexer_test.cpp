/*
 * Drives two kinds of USB multiplexer against simulated devices and compares the packets with the
 * records that come back. The first kind has an array of records served by one call: a test puts a
 * command into a record, calls, and finds the outcome in that record's Result. The second takes
 * one record by pointer and returns its status. Start empties the log, so the packets a test takes
 * afterwards are its own.
 */
#include <array>
#include <cstring>

#include "simulator/instruments/usb_multiplexers.h"
#include "tests/usb_instruments/usb_instrument_test.h"

namespace qmb::test {
namespace {

class Mux_6643 : public Usb_Instrument_Test {
protected:
    // A command is the packet's first byte read as a signed number: -64 is C0 and -49 is CF. The
    // call returns 0 even when a record fails, so a failure has to be looked for in Result.
    int32_t Run(int32_t command, size_t record = 0)
    {
        muxes[record].Command = command;
        EXPECT_EQ(KVT_6643_Mux(), 0);
        EXPECT_EQ(muxes[record].Command, 0);
        return muxes[record].Result;
    }

    KVT_6643_Mux_Record* muxes = Get_KVT_6643_Mux();
    sim::Mux_6643& device = world.Plug<sim::Mux_6643>();
};

TEST_F(Mux_6643, Listing_Gives_Each_A_Record_And_Opens_Its_Relays)
{
    auto& second = world.Plug<sim::Mux_6643>("6643 0002");
    second.relays_a = second.relays_b = 0xFF;
    List();

    EXPECT_THAT(Take_Exchanges(), Has_Run({"CF", "read", "C8 10 00 08", "read", "C8 10 00 18", "read", "C8 10 00 28",
                                           "read", "C8 10 00 38", "read", "C0", "read", "CF"}));
    EXPECT_EQ(second.relays_a | second.relays_b, 0);
    EXPECT_STREQ(muxes[0].Texts[2], "6643 0001");
    EXPECT_STREQ(muxes[1].Texts[2], "6643 0002");
    EXPECT_STREQ(muxes[1].Texts[3], "Sixteen letters!");
    EXPECT_STREQ(muxes[2].Texts[0], "Mux Not Found");
    EXPECT_STREQ(muxes[7].Texts[2], "0000");
    EXPECT_EQ(Run(-49, 2), 98);
}

TEST_F(Mux_6643, Switches_Relays_And_Reports_Them_With_Its_Thermocouple)
{
    Start();
    device.thermocouple = {.tip = -12.25, .junction = -3.0625, .faults = 5};
    KVT_6643_Mux_Record& mux = muxes[0];
    mux.Relays_A = 0x12;
    mux.Relays_B = 0x34;
    EXPECT_EQ(Run(-64), 0);
    EXPECT_EQ(mux.Echo, 0xC0U);
    EXPECT_EQ(Run(-49), 0);

    EXPECT_THAT(Take_Exchanges(), ElementsAre("C0 12 34", "read", "CF", "read"));
    // The thermocouple word holds the tip in quarter degrees in its top 14 bits and the junction
    // in sixteenths from bit 4 up. -12.25 * 4 and -3.0625 * 16 are both -49, which gives FF3C and
    // FCF0; the faults 5 make the latter FCF5.
    EXPECT_THAT((std::array{mux.Echo, mux.Version, mux.Identity, mux.Status, mux.Thermocouple_Word, mux.Fault_Bits}),
                ElementsAre(0xCF, 0x0102, 0xB0664301, 0x5A, 0xFF3CFCF5, 5));
    EXPECT_EQ(mux.Reported_Relays_A, 0x12);
    EXPECT_EQ(mux.Reported_Relays_B, 0x34);
    EXPECT_EQ(mux.Temperature, -12.25);
    EXPECT_EQ(mux.Reference_Temperature, -3.0625);
}

TEST_F(Mux_6643, Texts_Survive_Write_And_Read)
{
    Start();
    for (int text = 0; text < 4; ++text) {
        std::strcpy(muxes[0].Texts[text], "0123456789ABCDEF");
        muxes[0].Texts[text][0] = static_cast<char>('a' + text);
        EXPECT_EQ(Run(-47 + 2 * text), 0);
    }
    EXPECT_EQ(Take_Exchanges()[2], "C9 10 00 18 62 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46");
    List();
    EXPECT_STREQ(muxes[0].Texts[0], "a123456789ABCDEF");
    EXPECT_STREQ(muxes[0].Texts[3], "d123456789ABCDEF");
}

TEST_F(Mux_6643, Commands_Without_A_Packet_Send_Nothing)
{
    Start();
    for (const auto& [command, result] : {std::pair{-40, 96}, {-59, 0}, {-65, 96}, {0xCE, 0}, {1, 96}})
        EXPECT_EQ(Run(command), result) << command;
    EXPECT_THAT(Take_Exchanges(), IsEmpty());
}

TEST_F(Mux_6643, A_Failure_Stays_In_Its_Own_Record)
{
    auto& second = world.Plug<sim::Mux_6643>();
    Start();
    device.plugged_in = false;
    // Set by hand, as Run fills in one record. The single call inside Run serves both, and the 98
    // of the unplugged device must not keep the second from switching.
    muxes[0].Command = -64;
    muxes[1].Relays_A = 1;
    EXPECT_EQ(Run(-64, 1), 0);
    EXPECT_EQ(muxes[0].Result, 98);
    EXPECT_EQ(second.relays_a, 1);

    world.Fail("BULK OUT");
    EXPECT_EQ(Run(-64, 1), 100);
    world.Fail("BULK IN");
    for (const int32_t command : {-64, -49, -48, -47})
        EXPECT_EQ(Run(command, 1), 99) << command;
}

TEST_F(Mux_6643, Simulated_Ones_Never_Reach_The_Wire)
{
    Start();
    Run(-50, 5);
    Run(-50);
    EXPECT_STREQ(muxes[0].Device_Path, "");
    EXPECT_STREQ(muxes[1].Texts[3], "Wilmet Duduredo");
    EXPECT_STREQ(muxes[2].Texts[0], "Mux Not Found");
    EXPECT_STREQ(muxes[3].Texts[1], "MuxKD 103/-");
    EXPECT_EQ(muxes[7].Identity, 0xB0664300);
    EXPECT_EQ(muxes[7].Version, 257U);
    EXPECT_EQ(muxes[7].Temperature, 40.0);
    EXPECT_EQ(muxes[7].Reference_Temperature, 35.0);

    std::strcpy(muxes[2].Texts[2], "DUMMY6643x");
    muxes[2].Relays_A = 7;
    muxes[2].Relays_B = 9;
    EXPECT_EQ(Run(-64, 2), 0);
    EXPECT_EQ(muxes[2].Reported_Relays_A, 7);
    EXPECT_EQ(muxes[2].Reported_Relays_B, 9);
    EXPECT_THAT(Take_Exchanges(), IsEmpty());
}

class Mux_Q9315X : public Usb_Instrument_Test {
protected:
    int32_t Run(int32_t command)
    {
        mux.Command = command;
        return KVT_Q9315X_Mux(&mux);
    }

    KVT_Q9315X_Mux_Record mux{.Relays = 0xA55A};
    sim::Mux_Q9315X& device = world.Plug<sim::Mux_Q9315X>();
};

TEST_F(Mux_Q9315X, Switches_Relays_And_Reports_Them_Through_Pipes_Of_Any_Size)
{
    Start();
    device.thermocouple = {.tip = 25.0, .junction = 21.5, .faults = 2};
    for (const uint16_t size : {16, 64, 512}) {
        // The IN pipe stands first and OUT has the number 02 instead of the 01 seen in the next
        // test, so the pipes have to be told apart by their direction bit, 80, and not by
        // position.
        device.pipes = {{0x81, size}, {0x02, size}};
        EXPECT_EQ(Run(-64), 0);
        // Cleared so that the values below can only come from the reply. The next size then sends
        // the A5 5A that this status put back into Relays.
        mux = {};
        EXPECT_EQ(Run(-49), 0);
        EXPECT_THAT(Take(Event::USB), ElementsAre("BULK OUT 02: C0 A5 5A", "BULK OUT 02: CF",
                                                  "BULK IN 81 [" + std::to_string(size) + "]"));
        EXPECT_EQ(mux.Command, 0xCF);
        EXPECT_EQ(mux.Status, 0x093150U);
        EXPECT_EQ(mux.Relays, 0xA55AU);
        EXPECT_EQ(mux.Temperature, 25.0);
        EXPECT_EQ(mux.Reference_Temperature, 21.5);
        EXPECT_EQ(mux.Fault_Bits, 2U);
    }
}

// A write is tried four times, as the tester's vendor requests are, so that the relays open through a burst of three
// failed transfers.
TEST_F(Mux_Q9315X, A_Command_Whose_Write_Fails_Is_Sent_Again_Up_To_Four_Times)
{
    Start();
    device.relays = 0x1234;
    mux.Relays = 0;
    // The kind is compared first, so that other events do not use up the count: writes 1 to 3 fail
    // and the fourth gets through.
    world.fails = [failures = 0](const Event& event) mutable {
        return event.kind == Event::Bulk_Out && failures++ < 3;
    };
    EXPECT_EQ(Run(-64), 0);
    EXPECT_EQ(device.relays, 0);
    EXPECT_THAT(Take(Event::USB),
                ElementsAre("BULK OUT 01: C0", "BULK OUT 01: C0", "BULK OUT 01: C0", "BULK OUT 01: C0"));

    world.Fail("BULK OUT");
    EXPECT_EQ(Run(-64), 100);
    EXPECT_THAT(Take(Event::USB), SizeIs(4));
}

TEST_F(Mux_Q9315X, Each_Failure_Has_Its_Code_And_Leaves_The_Record_Alone)
{
    Start();
    for (const size_t length : {0, 9}) {
        world.tamper = [=](const Event&, sim::Bytes& reply) { reply.resize(length); };
        EXPECT_EQ(Run(-49), 99) << "a reply of " << length;
    }
    world.tamper = nullptr;
    // From here the damage adds up, so each code also shows which check comes first.
    device.pipes.pop_back();
    EXPECT_EQ(Run(-49), 99) << "no IN pipe";
    device.pipes[0].max_packet_size = 2;
    EXPECT_EQ(Run(-64), 100) << "a pipe too small for the command";
    device.pipes.clear();
    EXPECT_EQ(Run(-64), 100) << "no OUT pipe";
    device.refuses_to_open = true;
    EXPECT_EQ(Run(-49), 98);
    device.plugged_in = false;
    EXPECT_EQ(Run(-49), 97);
    // With the device gone, an unknown command and a null record still give 96 instead of 97: the
    // arguments are checked before the device is looked for.
    EXPECT_EQ(Run(-63), 96);
    EXPECT_EQ(KVT_Q9315X_Mux(nullptr), 96);
    EXPECT_EQ(mux.Relays, 0xA55AU);
}

} // namespace
} // namespace qmb::test
