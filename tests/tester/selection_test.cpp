/*
 * Runs the exported calls that count, list, select, rename and reflash testers against simulated
 * ones, and checks the results together with the log of events that they cause. A test plugs
 * testers in, lists or selects them, makes its calls and then takes the log. The order of plugging
 * matters, because it gives the supported testers their positions. The Transport tests at the end
 * go one level lower, to single vendor requests, their repetitions and their length limits.
 */
#include <cstdlib>

#include "tester/usb_link.h"
#include "tests/support/driver_test.h"

namespace qmb::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

const std::string Unsupported_Box = "warning : Error 48: Unsupported Tester Found.  Please update Orvian software.";

using Selection = Driver_Test;

TEST_F(Selection, LoadingReadsDescriptorsOnlyAndListingMakesATesterUsable)
{
    sim::Tester& tester = Plug_Tester(0xFE6D, 7);
    Load();
    // Loading reads descriptors, which is enough for the product ID below but not for the tester
    // to count as there. That needs the listing.
    EXPECT_THAT(Take(Event::USB), ElementsAre("DESCRIPTOR 1", "DESCRIPTOR 2"));
    EXPECT_EQ(Get_HW_Driver_Version(), 54500);
    EXPECT_EQ(What_Is_Tester_ID(), 0xFE6D);
    EXPECT_FALSE(Are_You_There_Little_External_Tester());

    List();
    EXPECT_TRUE(Are_You_There_Little_External_Tester());
    tester.plugged_in = false;
    EXPECT_FALSE(Are_You_There_Little_External_Tester());
}

TEST_F(Selection, WithoutATesterEveryCallIsHarmless)
{
    EXPECT_THAT(List(), IsEmpty());
    Assign_Tester_Index(0, 1);
    EXPECT_EQ(How_Many_Testers_Are_There(), 0);
    EXPECT_EQ(What_Is_Tester_ID(), 0);
    // The pointer is good even with no tester, and the record behind it holds family 101.
    EXPECT_EQ(What_Is_Tester_USD()->Family, 101);
    EXPECT_FALSE(Get_Total_Tester_List(nullptr));
    // Selecting position 0 of an empty list still makes the stop call, but sends nothing and shows
    // no box.
    EXPECT_THAT(Take(Event::USB | Event::Message_Box | Event::Stop_Call), ElementsAre("stop_stop"));
}

TEST_F(Selection, EachTesterIsListedWithItsOwnNameAndRecordsWhicheverIsSelected)
{
    // The first of them has no memory at the name's address, which must not be taken to hold for the others.
    Plug_Tester(0xFE6B, 0);
    // The first byte of a stored name is its length: of "oldx" only three characters count, so the
    // name is "old".
    Plug_Tester(0xFE6C, 3).eeprom.Store(0x200, {3, 'o', 'l', 'd', 'x'});
    // The length byte claims 40 characters, more than an entry gives back. The name is cut to 31,
    // and Name_Length says 31 too, not 40.
    sim::Bytes overlong(32, 'n');
    overlong[0] = 40;
    Plug_Tester(0xFE64, 1).eeprom.Store(0x1EA0, overlong);
    Select(0);

    // Entries is null here, so the library allocates the array. The caller owns it and releases it
    // with std::free at the end.
    Tester_List list{};
    ASSERT_TRUE(Get_Total_Tester_List(&list));
    ASSERT_EQ(list.Count, 3);
    EXPECT_STREQ(list.Entries[0].Name, "Corrintex GX");
    EXPECT_STREQ(list.Entries[1].Name, "old");
    EXPECT_EQ(list.Entries[2].Name, std::string(31, 'n'));
    EXPECT_EQ(list.Entries[2].Name_Length, 31);
    EXPECT_EQ(list.Entries[1].Capabilities->Family, 101);
    EXPECT_EQ(list.Entries[1].Capabilities->Device_Version, 3);
    EXPECT_EQ(list.Entries[2].Timing->Max_Drive_mV, 10500);
    // Listing reads the names of all three testers, yet the one at position 0 is still selected
    // afterwards.
    EXPECT_EQ(What_Is_Tester_ID(), 0xFE6B);

    // The entries that the library made have room for testers that come later, of which twenty count.
    const Tester_List_Entry* entries = list.Entries;
    while (world.devices.size() < 40)
        Plug_Tester();
    EXPECT_EQ(How_Many_Testers_Are_There(), 32);
    ASSERT_TRUE(Get_Total_Tester_List(&list));
    EXPECT_EQ(list.Count, 20);
    // The same array is filled again, so the single free below is enough.
    EXPECT_EQ(list.Entries, entries);
    EXPECT_THAT(Take(Event::Message_Box), IsEmpty());
    std::free(list.Entries);
}

TEST_F(Selection, AnUnsupportedTesterIsReportedAndTakesNoPosition)
{
    Plug_Tester(0xFE65, 4);
    const sim::Tester& supported = Plug_Tester(0xFE6D, 7);
    // The pointer is fetched before the listing and read after it, so the error has to be written
    // into the same record in place.
    const Driver_Error_Record* error = Get_Driver_Error(0);
    EXPECT_THAT(List(), SizeIs(1));
    EXPECT_THAT(Take(Event::Message_Box), ElementsAre(Unsupported_Box));
    EXPECT_EQ(error->Code, 48);

    Assign_Tester_Index(0, 0);
    EXPECT_EQ(error->Code, 48);
    EXPECT_EQ(Get_Tester_Index(), 0);
    EXPECT_EQ(What_Is_Tester_ID(), 0xFE6D);
    // Events_Of leaves the log as it is, which the Take below relies on.
    for (const Event& event : world.Events_Of(Event::USB))
        EXPECT_EQ(event.device, &supported);
    EXPECT_THAT(Take(Event::Vendor_Out | Event::Stop_Call | Event::Message_Box),
                Has_Run({"OUT C2 0000 0000", "stop_stop", Unsupported_Box}));
}

TEST_F(Selection, APositionOutsideTheListDoesNothing)
{
    Plug_Tester(0xFE65, 4);
    Plug_Tester();
    Select();
    // Position 1 is already outside: two testers are plugged in, but the unsupported one takes no
    // position.
    for (const int position : {-1, 1, 2, INT32_MAX}) {
        Assign_Tester_Index(position, 1);
        Flash_Tester_By_Index(position);
        EXPECT_EQ(Set_Tester_Name(position, 1, "x"), 52);
    }
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Selection, CountingAgainNeverPutsAnotherTesterInThePlaceOfTheSelectedOne)
{
    sim::Tester& selected = Plug_Tester();
    Plug_Tester();
    Select(0);
    char text[QMB_TEXT_SIZE];

    selected.plugged_in = false;
    // One tester is left. If it moved up to position 0, the read below would reach the wrong
    // tester; instead it gives 52 and sends nothing.
    EXPECT_EQ(How_Many_Testers_Are_There(), 1);
    EXPECT_EQ(Read_Tester_Serial_Number(text), 52);
    EXPECT_THAT(Take(Event::USB), IsEmpty());

    // The count never fell to none, so the tester works again without a new listing.
    selected.plugged_in = true;
    EXPECT_EQ(Read_Tester_Serial_Number(text), 0);
}

TEST_F(Selection, ATesterThatComesBackAfterACountOfNoneMustBeListedAgain)
{
    sim::Tester& tester = Plug_Tester();
    Select();
    tester.plugged_in = false;
    // This count is what makes the difference: it finds none, and from then on plugging in again
    // is not enough.
    EXPECT_EQ(How_Many_Testers_Are_There(), 0);

    tester.plugged_in = true;
    char text[QMB_TEXT_SIZE];
    EXPECT_FALSE(Are_You_There_Little_External_Tester());
    EXPECT_EQ(Read_Tester_Serial_Number(text), 52);
    EXPECT_THAT(Take(Event::USB), IsEmpty());

    List();
    EXPECT_TRUE(Are_You_There_Little_External_Tester());
}

TEST_F(Selection, ReflashingGoesToTheTesterAtThePosition)
{
    Plug_Tester();
    const sim::Tester& second = Plug_Tester();
    Select(0);
    Flash_Tester_By_Index(1);
    // Position 0 stays selected, so the device of the first event shows that the position passed
    // in decides where the request goes.
    EXPECT_EQ(world.log.at(0).device, &second);
    EXPECT_THAT(Take(Event::USB | Event::Sleep), ElementsAre("OUT E3 0000 0000", "sleep 4000", "OUT E4 0000 0000"));
}

TEST_F(Selection, ReflashingSendsNothingWhileATesterWithoutASequencerIsSelected)
{
    Plug_Tester(0xFE03, 1);
    Select();
    world.log.clear();
    Flash_Tester_By_Index(0);
    EXPECT_THAT(world.log, IsEmpty());
}

TEST_F(Selection, TheSmallTestersHaveStartUpsOfTheirOwn)
{
    Load();
    EXPECT_FALSE(Initialize_LRN_USB_Interface());
    // This start-up reports success even with nothing plugged in, unlike the one above.
    EXPECT_TRUE(Initialize_QMB_Gizmot_USB_Interface());

    Plug_Tester(0xFE02, 1);
    EXPECT_TRUE(Initialize_LRN_USB_Interface());
    EXPECT_TRUE(Are_You_There_Little_External_Tester());
    EXPECT_FALSE(Get_USB_Status());
    // The status was false without the tester being asked for it.
    EXPECT_THAT(Take(Event::USB), Not(Contains("IN 25 0000 0000 [1]")));

    sim::Tester& sensor = Plug_Tester(0xFE03, 1);
    Plug_Tester(0xFE01, 1);
    EXPECT_FALSE(Initialize_LRN_USB_Interface());
    EXPECT_TRUE(Initialize_QMB_Gizmot_USB_Interface());
    EXPECT_EQ(What_Is_Tester_ID(), 0xFE03);
    EXPECT_FALSE(Get_USB_Status());
    // The same call now gives true, so the answer to request 25 decides for this tester.
    sensor.on_in[0x25] = [](auto, auto) { return sim::Bytes{0x20}; };
    EXPECT_TRUE(Get_USB_Status());
}

// The start-up turns to another tester without choosing the family again. A waveform is told to go on by a request that
// some families take and others do not: where the two families differ in it, the tester would be sent a request that
// it does not take, or not the one it does, so nothing is sent and the refusal is reported.
TEST_F(Selection, AWaveformGoesOnAfterTheSmallTestersStartUpOnlyWhereBothFamiliesAreToldAlike)
{
    const struct {
        uint16_t selected_product, selected_version;
        uint16_t turned_to_product, turned_to_version;
        const char* sent; ///< Null where it is refused.
    } rows[] = {
        {0xFE65, 7, 0xFE01, 1, nullptr},            // 80, then 120, which takes no such request.
        {0xFE6A, 1, 0xFE6B, 1, nullptr},            // 45, then 46, which does not either.
        {0xFE6B, 1, 0xFE6A, 1, nullptr},            // 46, which sends nothing, then 45.
        {0xFE6C, 0, 0xFE6C, 7, "OUT D6 0000 0000"}, // 100, then 101.
        {0xFE02, 1, 0xFE01, 1, ""},                 // 110, then 120: neither takes it.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.selected_product << " " << row.selected_version << " then "
                                        << row.turned_to_product << " " << row.turned_to_version);
        sim::Tester& turned_to = Select_Then_Turn_To(row.selected_product, row.selected_version, row.turned_to_product,
                                                     row.turned_to_version);

        Waveform_Request request{};
        request.Common.Waveform_Continue = 1;
        EXPECT_TRUE(Execute_LRN_Waveform(&request));
        // The call returns true even when it refuses; the refusal shows only as error 48 in the
        // request.
        EXPECT_EQ(request.Common.Error_Code, row.sent != nullptr ? 0 : 48);
        for (const Event& event : world.log)
            EXPECT_EQ(event.device, &turned_to) << event.Text();
        const Trace sent = Take(Event::USB);
        // Null and the empty string both mean that nothing is sent. They differ in the error code
        // checked above.
        if (row.sent == nullptr || *row.sent == '\0')
            EXPECT_THAT(sent, IsEmpty());
        else
            EXPECT_THAT(sent, ElementsAre(row.sent));
    }
}

using Transport = Driver_Test;

TEST_F(Transport, ARequestIsTriedFourTimes)
{
    Plug_Tester();
    Select();
    const std::string request = "OUT 1A 0001 0002";

    // The count is compared before it is lowered: 3, 2 and 1 fail, and the fourth try gets
    // through.
    int stalls = 3;
    world.fails = [&](const Event&) { return stalls-- > 0; };
    EXPECT_TRUE(Tester_Vendor_Write({0x1A, 1, 2}));
    // Taking the USB events has to drop the sleeps of this call as well, or they would show up in
    // the exact list below.
    EXPECT_THAT(Take(Event::USB), SizeIs(4));

    stalls = 4;
    EXPECT_FALSE(Tester_Vendor_Write({0x1A, 1, 2}));
    // The pause follows the last try too, so a request given up costs four sleeps.
    EXPECT_THAT(Take(Event::USB | Event::Sleep),
                ElementsAre(request, "sleep 5", request, "sleep 5", request, "sleep 5", request, "sleep 5"));
    EXPECT_EQ(world.open_handles, 0);
}

TEST_F(Transport, OverlongTransfersAreRefusedAndShortAnswersFail)
{
    Plug_Tester();
    Select();
    // One byte more than the longest read, 16384. The longest write is 4096, so 4097 is refused as
    // well, and neither refusal reaches the log.
    sim::Bytes data(16385);

    EXPECT_FALSE(Tester_Vendor_Read({0x11}, data));
    EXPECT_FALSE(Tester_Vendor_Write({0x10}, Bytes{data}.first(4097)));
    EXPECT_THAT(world.log, IsEmpty());
    EXPECT_TRUE(Tester_Vendor_Read({0x11}, Bytes{data}.first(16384)));
    EXPECT_TRUE(Tester_Vendor_Write({0x10}, Bytes{data}.first(4096)));

    // Seven of the eight bytes arrive, and the read fails instead of passing on a short answer.
    world.tamper = [](const Event&, sim::Bytes& reply) { reply.pop_back(); };
    EXPECT_FALSE(Tester_Vendor_Read({0x11}, Bytes{data}.first(8)));
}

} // namespace
} // namespace qmb::test
