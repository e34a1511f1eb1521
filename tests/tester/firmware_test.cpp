/*
 * Checks how listing the testers loads their firmware: which hex file a product and version get,
 * how its records are joined and cut into pieces, and how the pieces are read back while the CPU
 * is held. A test plugs testers in, supplies file contents through the world, calls List, and then
 * judges the names returned and the events logged. A tester whose firmware could not be loaded is
 * missing from the list. Hooks of the world damage replies or change a device once the simulated
 * clock has moved on.
 */
#include <cstdio>

#include "tests/support/driver_test.h"

namespace qmb::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

const std::string End_Record = ":00000001FF\r\n";

// Repeats one byte count times. The record ends in a fixed 00 instead of a computed checksum, so
// tests that expect such a file to load rely on the sum not being checked.
std::string Data_Record(unsigned address, unsigned count, uint8_t byte)
{
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", count, address);
    std::string record = text;
    for (unsigned k = 0; k < count; ++k)
        record += sim::Hex({byte});
    return record + "00\r\n";
}

class Firmware : public Driver_Test {
protected:
    /// The lengths and addresses of the pieces written, as "address+length".
    Trace Pieces() const
    {
        // Leaves out writes to 0xE600, which hold and release the CPU and carry no code.
        Trace pieces;
        for (const Event& event : world.Events_Of(Event::Vendor_Out))
            if (event.setup.request == 0xA0 && event.setup.value != 0xE600)
                pieces.push_back(std::to_string(event.setup.value) + "+" + std::to_string(event.data.size()));
        return pieces;
    }
};

TEST_F(Firmware, EveryVersionOfEveryProductGetsItsFileAndNoOtherVersionGetsAny)
{
    // One letter for each version from 0: the revision of its file, or '.' for none.
    const struct {
        // The position in the string is the version: in ".ACC.EFG." version 1 gets revision A, 2
        // and 3 both get C, and 4 gets no file.
        uint16_t product;
        std::string stem;
        std::string revisions;
    } products[] = {
        {0xFE01, "LRN", "_ABC."},
        {0xFE02, "AMATOREX", "_AB."},
        {0xFE03, "FX2_73_Pickup", "_ABC."},
        {0xFE64, "KV41C", "_ABCD."},
        {0xFE65, "kv41B", ".ACC.EFG."},
        {0xFE66, "kv41i", "..BC."},
        {0xFE67, "qrl", ".ABC."},
        {0xFE68, "qrj", "...C."},
        {0xFE69, "QRL100", "...C."},
        {0xFE6A, "QMB_MV", "_A."},
        {0xFE6B, "QMB_GX", "_A."},
        {0xFE6C, "Solvane_II", "_ABCDEFGHIJKL...JKL."},
        {0xFE6D, "QMB_MVII", "...CDEFGH."},
        {0xFE6E, "Tandemix_II", "......FGHIJKL...JKL."},
        {0xFE73, "Vibrastik", "..........JKL...JKL."},
        {1001, "QMB_MV", "__"},
        {1005, "QMB_MV", "__"},
        {0x1234, "", "."},
    };
    // Loaded once, ahead of the loop: the world is replaced on every turn, but the library stays
    // loaded and List does not load it again.
    Load();
    for (const auto& [product, stem, revisions] : products) {
        for (uint16_t version = 0; version < revisions.size(); ++version) {
            SCOPED_TRACE(stem + " version " + std::to_string(version));
            world = {};
            const sim::Tester& tester = Plug_Tester(product, version);

            Trace files;
            // These early versions read the auxiliary file before their own.
            if ((product == 0xFE65 && version == 1) || (product == 0xFE6C && version <= 1))
                files.push_back("file c:\\kv_usb\\Aux_OPERATORS.hex");
            if (revisions[version] != '.')
                files.push_back("file c:\\kv_usb\\" + stem + "_Rev" + revisions[version] + ".hex");

            EXPECT_EQ(List().size(), files.empty() ? 0 : 1);
            EXPECT_EQ(Take(Event::File_Read), files);
            // The simulated controller takes code only while its own kind of reset register holds it.
            EXPECT_EQ(tester.controller_ram[0], files.empty() ? 0 : 0x02);
            EXPECT_FALSE(tester.cpu_held);
        }
    }
}

TEST_F(Firmware, EachPieceIsVerifiedWhileTheCpuIsHeld)
{
    Plug_Tester();
    // The second record has spaces, lower-case digits and no checksum, and is still written. The
    // third is of type 02 and leads to no write. Each read-back asks for one byte more than was
    // written.
    world.any_other_file = ":02001100AB12FF\n: 01 0100 00 7f\n:020000021000EC\n" + End_Record;

    EXPECT_THAT(List(), SizeIs(1));
    EXPECT_THAT(Take(Event::Vendor_Out | Event::Vendor_In | Event::Sleep),
                Has_Run({"OUT A0 E600 0000: 01", "OUT A0 0011 0000: AB 12", "IN A0 0011 0000 [3]",
                         "OUT A0 0100 0000: 7F", "IN A0 0100 0000 [2]", "OUT A0 E600 0000: 00", "sleep 6000"}));
}

TEST_F(Firmware, RecordsAreJoinedAndCutIntoPiecesAndExternalRamIsLeftOut)
{
    Plug_Tester();
    // The first two records touch, so their 96 bytes are joined and cut into 64 and 32. The one at
    // 200 starts a new piece, and the one at 0x2000 is dropped.
    world.any_other_file = Data_Record(0, 48, 1) + Data_Record(48, 48, 2) + Data_Record(200, 4, 3) +
                           Data_Record(0x2000, 4, 4) + End_Record;
    List();
    EXPECT_THAT(Pieces(), ElementsAre("0+64", "64+32", "200+4"));
}

TEST_F(Firmware, AMalformedFileIsRefusedBeforeAnyTransfer)
{
    // In order: no file, an empty one, no end record, a missing colon, data running past 0xFFFF,
    // fewer bytes than the count says, a digit that is not hexadecimal, a sign inside the address,
    // and a record of 200 bytes.
    const std::optional<std::string> files[] = {
        std::nullopt,
        "",
        Data_Record(0, 4, 1),
        "0100000001FE\r\n" + End_Record,
        Data_Record(0xFFFE, 4, 1) + End_Record,
        ":100000000102\r\n" + End_Record,
        ":01000000G1FE\r\n" + End_Record,
        ":01-0010001FE\r\n" + End_Record,
        Data_Record(0, 200, 1) + End_Record,
    };
    Plug_Tester();
    for (const auto& file : files) {
        SCOPED_TRACE(file.value_or("no file"));
        world.any_other_file = file;
        EXPECT_THAT(List(), IsEmpty());
        EXPECT_THAT(Take(Event::Vendor_Out), IsEmpty());
    }
}

TEST_F(Firmware, ATesterThatReadsBackSomethingElseStaysHeldAndTheNextIsStillLoaded)
{
    const sim::Tester& faulty = Plug_Tester();
    Plug_Tester(0xFE6B, 1);
    // Only the first tester's read-backs are damaged, so the second must load and be listed as
    // usual.
    world.tamper = [&](const Event& event, sim::Bytes& reply) {
        if (event.device == &faulty && event.setup.request == 0xA0)
            reply[2] ^= 1;
    };

    EXPECT_THAT(List(), ElementsAre("Corrintex GX"));
    EXPECT_TRUE(faulty.cpu_held);
}

TEST_F(Firmware, AnUnreadableDescriptorLeavesEveryTesterUnusable)
{
    Plug_Tester();
    // The first tester can be opened, yet nothing may be written to it either.
    Plug_Tester().refuses_to_open = true;
    EXPECT_THAT(List(), IsEmpty());
    EXPECT_THAT(Take(Event::Vendor_Out), IsEmpty());
}

TEST_F(Firmware, AnEarlyMvWhoseMemorySaysGxIsLoadedAgain)
{
    sim::Tester& tester = Plug_Tester(0xFE6A, 0);
    const std::string gx_file = "file c:\\kv_usb\\QMB_GX_Rev_.hex";
    List();
    EXPECT_THAT(Take(Event::File_Read), Not(testing::Contains(gx_file)));

    // Lower case counts here as well as the capitals used in the tests below.
    tester.eeprom.Store(0x41, {'g', 'x'});
    EXPECT_THAT(List(), SizeIs(1));
    // The MV firmware is loaded first, as the memory is read with request 28 after the first
    // sleep. Only then are the GX file and the second load due.
    EXPECT_THAT(Take(Event::USB | Event::Sleep | Event::File_Read),
                Has_In_Order({"sleep 6000", "IN 28 0041 0000 [2]", gx_file, "OUT A0 7F92 0000: 01",
                              "OUT A0 7F92 0000: 00", "sleep 4000"}));
}

TEST_F(Firmware, AnEarlyGxWhoseOwnFileIsMissingOrDamagedGoesOnAsAnMv)
{
    const std::string gx_file = "c:\\kv_usb\\QMB_GX_Rev_.hex";
    Plug_Tester(0xFE6A, 0).eeprom.Store(0x41, {'G', 'X'});
    // The MV file gets its contents before the default is removed; from then on every other path
    // is missing.
    world.files["c:\\kv_usb\\QMB_MV_Rev_.hex"] = world.any_other_file.value();
    world.any_other_file = std::nullopt;

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        // The record is followed by no end record, which makes the file invalid.
        if (damaged)
            world.files[gx_file] = ":0300000002008378\r\n";
        EXPECT_THAT(List(), ElementsAre("Corrintex MV"));
        const Trace trace = Take(Event::USB | Event::File_Read | Event::Message_Box);
        const auto read = std::ranges::find(trace, "file " + gx_file);
        ASSERT_NE(read, trace.end());
        // After the GX file has been tried no code may be written, so the MV firmware already
        // running is left in place.
        EXPECT_THAT(Trace(read, trace.end()), Not(Contains(StartsWith("OUT A0"))));
        EXPECT_THAT(trace, Not(Contains(StartsWith("warning"))));
        Assign_Tester_Index(0, 0);
        EXPECT_TRUE(Are_You_There_Little_External_Tester());
        world.log.clear();
    }
}

TEST_F(Firmware, AnEarlyGxWhoseGxFirmwareBreaksOffHalfWayIsNotListed)
{
    sim::Tester& tester = Plug_Tester(0xFE6A, 0);
    tester.eeprom.Store(0x41, {'G', 'X'});
    // The sleep after the first load takes the clock to 6 s. The MV firmware is therefore verified
    // unharmed, and only the read-back of the GX firmware is damaged.
    world.tamper = [&](const Event& event, sim::Bytes& reply) {
        if (world.now >= 6s && event.setup.request == 0xA0 && !reply.empty())
            reply[0] ^= 1;
    };
    EXPECT_THAT(List(), IsEmpty());
    EXPECT_TRUE(tester.cpu_held);
}

TEST_F(Firmware, ABareControllerIsIdentifiedAgainOnceItHasRestarted)
{
    sim::Tester& tester = Plug_Tester(1001, 0);
    // Used as a clock and not to fail anything: the first event from 6 s on finds the controller
    // under its new product number, and the hook returns false throughout.
    world.fails = [&](const Event&) {
        if (world.now >= 6s)
            tester.product_id = 0xFE6A;
        return false;
    };
    EXPECT_THAT(List(), ElementsAre("Corrintex MV"));
}

} // namespace
} // namespace qmb::test
