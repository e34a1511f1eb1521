/*
 * Checks how the driver identifies the tester's internal amplifier, fills its range table,
 * switches ranges, guards tasks and stores defaults. Select_With puts a simulated amplifier into a
 * fresh tester and selects it; the tests then compare `table`, the driver's view, with
 * path->Gain(), the gain that the simulated path really has. A range index of -1 means that the
 * range in force is unknown. Several tests make one transfer fail and then look at whether a retry
 * or a later selection still brings the amplifier to a known state.
 */
#include "accessories/amplifiers/internal_amplifier.h"

#include <bit>

#include "accessories/amplifiers/task_preparation.h"
#include "common/host_options.h"
#include "tester/models.h"
#include "tests/amplifiers/amplifier_test.h"

namespace qmb::test {
namespace {

class Internal_Amplifier : public Amplifier_Test {
protected:
    /// Fits the amplifier of an ID.
    void Fit(uint32_t id)
    {
        // Other kinds than a controller leave `controller` as it was, so it may be used just after
        // an ID that reaches the last branch. ID 0 fits nothing.
        if (id == 1 || id == 2)
            path->Add<sim::Older_Amplifier>(100 * id);
        else if (id == 10 || id == 12)
            path->Add<sim::Expander_Amplifier>(id);
        else if (id != 0)
            controller = &path->Add<Controller_Amplifier>(id);
    }

    void Select_With(uint32_t id, uint16_t product = 0xFE6C, uint16_t version = 7)
    {
        // The order matters: Start_With replaces `path`, so the amplifier has to be fitted after
        // it, and before Select(), which identifies it.
        Start_With(product, version);
        Fit(id);
        Select();
    }

    // Slot 0 is the tester's own drive and is left out, though Range_Count counts it: a count of 4
    // gives three values and a count of 1 gives none. The count must be at least 1, or the end
    // would lie before the start.
    [[nodiscard]] Words Column(const int32_t* slots) const { return {slots + 1, slots + table.Range_Count}; }

    // Flattens the range into eleven words. Word 0 is the voltage limit, word 3 the gain in
    // thousandths, and words 7 to 10 are the rise time, the shortest pulse and the two bandwidths.
    [[nodiscard]] static Words Highest_Range()
    {
        Internal_HVA_Record record;
        EXPECT_EQ(Read_Tester_Internal_HVA_Parameters(&record), 0);
        const auto words = std::bit_cast<std::array<int32_t, 11>>(record.Range);
        return {words.begin(), words.end()};
    }

    // Bound once to the driver's table, so later selections show through it without another call.
    const Amplifier_Ranges& table = *Read_Tester_Internal_Amp_Parameters();
    Controller_Amplifier* controller = nullptr;
};

TEST_F(Internal_Amplifier, Each_Kind_Is_Identified_And_Gives_The_Gain_Of_Each_Of_Its_Ranges)
{
    // Among the IDs with a class, the fourth digit from the right goes with it in these rows: 0
    // and 1 with class 1, 2 with class 2, 5 with class 3. 0xA000200B has a class but no usable
    // range, and 0xB0002006 is not recognised at all and becomes 255.
    const struct {
        uint32_t fitted, id, voltage_class;
        std::string name;
        Words limits;
    } rows[] = {
        {0, 0, 0, "Internal TIB ", {}},
        // Either of the older amplifiers takes an ID that has no class.
        {1, 7, 0, " KVT 100V      ", {99500}},
        {2, 7, 0, " KVT 200V      ", {199500}},
        {10, 10, 2, " KVT HX200V    ", {49501, 99501, 199501}},
        {12, 12, 1, "KVT HX100V-270K", {49501, 99501}},
        {0xA0000301, 0xA0000301, 1, "Simulated amp", {30001}},
        {0xA1001006, 0xA1001006, 1, "Simulated amp", {100001}},
        {0xA0001008, 0xA0001008, 1, "Simulated amp", {100001}},
        {0xA2001007, 0xA2001007, 1, "Simulated amp", {50001, 100001}},
        {0xA0642003, 0xA0642003, 2, "Simulated amp", {50001, 100001, 200001}},
        {0xA1005004, 0xA1005004, 3, "Simulated amp", {100001, 200001, 500001}},
        {0xA000200B, 0xA000200B, 2, "Internal TIB ", {}},
        {0xB0002006, 255, 0, "Internal TIB ", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fitted);
        Select_With(row.fitted);
        EXPECT_EQ(table.Amplifier_ID, row.id);
        EXPECT_EQ(table.Name, row.name);
        EXPECT_EQ(Column(table.Voltage_Limit), row.limits);
        // The 9 shows that the call writes the class even when it is 0. It answers from what the
        // selection learned, so the log stays empty.
        uint32_t voltage_class = 9;
        Take(Everything);
        EXPECT_EQ(Read_Tester_Internal_Amplifier_Index(&voltage_class), row.voltage_class != 0);
        EXPECT_EQ(voltage_class, row.voltage_class);
        EXPECT_THAT(Take(Everything), IsEmpty());

        EXPECT_EQ(path->Gain(), 1);
        // Counts down to range 0, so that the path ends at a gain of 1: a Range_Count of 4 visits
        // 3, 2, 1 and 0. The count itself is one past the last range and is refused below.
        for (auto range = static_cast<int32_t>(table.Range_Count); range-- > 0;) {
            EXPECT_EQ(Set_Internal_Amp_Level(range), 0U);
            EXPECT_EQ(path->Gain(), table.Gain[range] / 1000.0);
        }
        EXPECT_EQ(Set_Internal_Amp_Level(table.Range_Count), 91U);
        EXPECT_EQ(Set_Internal_Amp_Level(-1), 91U);
    }
}

TEST_F(Internal_Amplifier, The_Table_Starts_With_A_Placeholder_And_The_Testers_Own_Drive)
{
    Load();
    EXPECT_EQ(table.Amplifier_ID, 0xA0005000);
    EXPECT_STREQ(table.Name, " 500V Default");
    EXPECT_THAT(Column(table.Gain), ElementsAre(51000));

    Select_With(0, 0xFE69, 3); // A drive of 100 V, whose slew rate overflows 32 bits on its way.
    const Tester_Timing_Record& timing = Get_Tester_Timing_Record();
    EXPECT_EQ(table.Voltage_Limit[0], 100000);
    // 100000 mV times 100000 is 10 000 000 000, which needs more than 32 bits before the division
    // by the rise time.
    EXPECT_EQ(table.Slew_Rate[0], 10'000'000'000 / timing.Rise_Time);
    EXPECT_EQ(table.Amplifier_ID, 7U);

    Select_With(0);
    const Tester_Timing_Record& own = Get_Tester_Timing_Record();
    EXPECT_THAT(Highest_Range(),
                ElementsAre(What_Is_Tester_USD()->Drive.Full_Scale_mV, 20000, testing::_, 1000, 0, 1000, 0,
                            own.Rise_Time, own.Min_Pulse_Width, own.Bandwidth_Hz, own.Bandwidth_Hz));
}

TEST_F(Internal_Amplifier, The_Testers_Model_Replaces_Some_Of_The_Stored_Figures)
{
    const auto speed_of = [](const Tester_Amplifier_Limits& limits) {
        return Words{limits.Rise_Time, limits.Min_Pulse_Width, limits.Bandwidth_Hz, limits.Maximum_Frequency_Hz};
    };
    const auto speed = [](const Words& range) { return Words(range.begin() + 7, range.end()); };

    Select_With(0xA0001008, 0xFE6E, 7); // Family 102 takes everything as stored.
    EXPECT_THAT(Highest_Range(), ElementsAre(100001, 60000, 7000000, -10000, 4, 12000, 6, 701, 702, 9001, 9002));

    // The same amplifier as above, now in another tester: the stored 701, 702, 9001 and 9002 give
    // way to that model's own figures.
    Select_With(0xA0001008);
    EXPECT_EQ(speed(Highest_Range()), speed_of(What_Is_Tester_USD()->Amplifier_100V));

    Select_With(0xA0005001, 0xFE6C, 5);
    const Tester_Amplifier_Limits limits = What_Is_Tester_USD()->Amplifier_200V;
    // Here the model replaces just the ramp rate and the monitor ratio; the speeds remain as
    // stored.
    EXPECT_THAT(Highest_Range(),
                ElementsAre(500000, 60000, limits.Ramp_Rate, -50000, 4, limits.Monitor_Ratio, 0, 701, 702, 9001, 9002));

    Select_With(12);
    EXPECT_EQ(speed(Highest_Range()), speed_of(What_Is_Tester_USD()->Amplifier_100V_Fast));

    for (const auto& [id, bandwidth] : {std::pair{1, 50000}, {2, 30000}}) {
        Select_With(id);
        char serial_number[32] = "hqx0042";
        Write_Tester_Serial_Number(serial_number);
        // The serial number is written to the selected tester, so it takes a first selection to
        // store it and a second one for the bandwidths to follow it.
        Select();
        EXPECT_EQ(table.Large_Signal_Bandwidth[1], bandwidth);
        EXPECT_EQ(table.Small_Signal_Bandwidth[1], bandwidth);
    }
}

TEST_F(Internal_Amplifier, Families_45_And_46_Keep_The_Amplifiers_Class_In_Their_Memory)
{
    Select_With(1, 0xFE6B, 0);
    EXPECT_THAT(Column(table.Voltage_Limit), ElementsAre(99500));
    // The fitted amplifier stays the same. The limit changes from 99500 to 199500 because these
    // families go by the note in their memory and not by what is fitted.
    EXPECT_EQ(Write_Tester_Internal_Amplifier_Index(2), 0U);
    Select();
    EXPECT_THAT(Column(table.Voltage_Limit), ElementsAre(199500));

    Select_With(1);
    // Other testers store no note, and the result is 0 here as well, so it does not tell whether
    // anything was written.
    EXPECT_EQ(Write_Tester_Internal_Amplifier_Index(2), 0U);
    EXPECT_THAT(Take(Everything), IsEmpty());
}

// Taking an unread note for the 100 V amplifier's would double every voltage of a 200 V one.
TEST_F(Internal_Amplifier, Families_45_And_46_Take_No_Amplifier_From_A_Note_That_Cannot_Be_Read)
{
    for (const uint16_t product : {0xFE6A, 0xFE6B}) {
        for (const uint16_t version : {0, 1}) {
            for (const uint32_t fitted : {1U, 2U}) {
                SCOPED_TRACE(testing::Message() << std::hex << product << " version " << version << " " << fitted);
                Start_With(product, version);
                Fit(fitted);
                // 0x1D2 is byte 466, where the codes 0x400070 and 0x400080 leave the class. With
                // that read failing, the ID becomes 255 and range 0 alone is offered, which leaves
                // the gain at 1 whichever amplifier is fitted.
                world.Fail("IN 28 01D2");
                Select();
                EXPECT_EQ(table.Amplifier_ID, 255U);
                EXPECT_EQ(table.Range_Count, 1U);
                uint32_t voltage_class = 9;
                EXPECT_EQ(Read_Tester_Internal_Amplifier_Index(&voltage_class), 0U);
                EXPECT_EQ(voltage_class, 0U);
                EXPECT_EQ(Set_Internal_Amp_Level(1), 91U);
                EXPECT_EQ(path->Gain(), 1);
            }
        }
    }
}

TEST_F(Internal_Amplifier, Ranges_Are_Switched_With_These_Bytes_And_Waits)
{
    const struct {
        uint32_t id;
        int32_t range;
        Trace up, down;
    } rows[] = {
        {1, 1, {"W 82: 01 00", "sleep 1000"}, {"W 82: 01 01", "W 82: 00", "sleep 500"}},
        {10, 2, {"W 4C: 01 BD", "sleep 500"}, {"W 4C: 00", "W 4C: 01 4D", "W 4C: 00", "sleep 1000"}},
        {0xA0001006, 1, {"W 4E: 03 C6", "sleep 1000"}, {"W 4E: 03 C7", "sleep 1000"}},
        {0xA0002006, 3, {"W 4E: 04 C1 14", "W 4E: 03 C6", "sleep 1000"}, {"W 4E: 03 C7", "sleep 1000"}},
        {0xA0005000,
         1,
         {"W 4E: 04 C2 00", "W 4E: 04 C1 00", "W 4E: 04 C0 14", "W 4E: 04 C3 01", "W 4E: 03 C6", "sleep 1000",
          "W 4E: 04 C2 02"},
         {"W 4E: 04 C2 00", "W 4E: 03 C7", "sleep 1000", "W 4E: 04 C2 01", "W 4E: 04 C3 00"}},
        {0xA1005002,
         3,
         {"W 4E: 04 C2 00", "W 4E: 04 C1 32", "W 4E: 04 C0 14", "W 4E: 04 C3 00", "W 4E: 03 C6", "sleep 1000",
          "W 4E: 04 C0 32", "sleep 1000", "W 4E: 04 C2 02"},
         {"W 4E: 04 C2 00", "W 4E: 03 C7", "sleep 1000", "W 4E: 04 C2 01", "W 4E: 04 C3 01"}},
    };
    for (const auto& [id, range, up, down] : rows) {
        SCOPED_TRACE(id);
        Select_With(id);
        EXPECT_EQ(Set_Internal_Amp_Level(range), 0U);
        // The second call finds the range already in force. If it sent anything, the trace would
        // hold more than `up`.
        EXPECT_EQ(Set_Internal_Amp_Level(range), 0U);
        EXPECT_EQ(Take(Writes_And_Waits), up);
        EXPECT_EQ(Set_Internal_Amp_Level(0), 0U);
        EXPECT_EQ(Take(Writes_And_Waits), down);

        // Unload is called from a raised range, to show that it too brings the path back to a gain
        // of 1.
        Set_Internal_Amp_Level(range);
        Unload();
        EXPECT_EQ(path->Gain(), 1);
    }
    EXPECT_EQ(controller->path, 3);
}

TEST_F(Internal_Amplifier, An_Older_Amplifier_Without_A_Power_Switch_Takes_Its_Range_Without_A_Transfer)
{
    Start_With();
    Fit(1);
    // The device has to go after the amplifier is fitted and before the selection, which is why
    // Select_With is not used. The range is then taken by the table and the index alone.
    tester->bus.devices.erase(0x82);
    Select();
    EXPECT_EQ(table.Amplifier_ID, 7U);
    EXPECT_EQ(Set_Internal_Amp_Level(1), 0U);
    EXPECT_EQ(Current_Amp_Range_Index, 1);
    EXPECT_THAT(Take(Writes_And_Waits), IsEmpty());
}

TEST_F(Internal_Amplifier, A_Failed_Switch_Selects_No_Range_So_That_A_Retry_Switches)
{
    // The expander's relays settle in silence, so only the write itself tells that they switched.
    for (const auto& [id, switch_to_1] :
         {std::pair{10U, "W 4C: 01 BB"}, {Controller_Amplifier::Stepped_200V, "W 4E: 04 C1 05"}}) {
        SCOPED_TRACE(id);
        Select_With(id);
        // Starting from range 3 makes the step to range 1 a real switch. For the stepped amplifier
        // its byte 05 matches the gain of -5 that the retry must reach.
        Set_Internal_Amp_Level(3);
        Fail_Once(switch_to_1);
        EXPECT_EQ(Set_Internal_Amp_Level(1), 95U);
        // If the index stayed at 3 or were already 1, the driver would believe in a range that
        // nobody confirmed, and with 1 the retry would send nothing.
        EXPECT_EQ(Current_Amp_Range_Index, -1);
        EXPECT_EQ(Set_Internal_Amp_Level(1), 0U);
        EXPECT_EQ(path->Gain(), -5);
    }

    Fail_Once("W 4E: 03 C7");
    EXPECT_EQ(Set_Internal_Amp_Level(0), 95U);
    // The amplifier is still in range 1 after the failed return. Loading the defaults must not
    // cover that up: the path has to be at 1 in the end.
    Load_Tester_Internal_HVA_Defaults();
    EXPECT_EQ(Set_Internal_Amp_Level(0), 0U);
    EXPECT_EQ(path->Gain(), 1);

    Select_With(0);
    // Without an amplifier there is nothing to switch, so even an unknown range turns into range 0
    // without a transfer.
    Current_Amp_Range_Index = -1;
    EXPECT_EQ(Set_Internal_Amp_Level(0), 0U);
    EXPECT_THAT(Take(Everything), IsEmpty());
}

// An amplifier that did not power on may still be in the range that it had before.
TEST_F(Internal_Amplifier, A_Selection_Whose_Power_On_Fails_Still_Returns_The_Amplifier_To_Range_0)
{
    for (const uint32_t id : {Controller_Amplifier::Stepped_200V, 10U}) {
        SCOPED_TRACE(id);
        Select_With(id);
        ASSERT_EQ(Set_Internal_Amp_Level(3), 0U);
        // Makes sure that the amplifier really is in a higher range; otherwise the gain of 1 at
        // the end would prove nothing.
        ASSERT_NE(path->Gain(), 1);
        // Just the first such write fails, the one that powers the amplifier on. The selection has
        // to go on and return it to range 0 in spite of that.
        Fail_Once(id == 10 ? "W 4C: 01 4F" : "W 4E: 03 C7");
        Select();
        EXPECT_EQ(Current_Amp_Range_Index, 0);
        EXPECT_EQ(path->Gain(), 1);
    }
}

TEST_F(Internal_Amplifier, An_Open_Interlock_Refuses_The_Range_And_The_Task)
{
    for (const uint32_t id : {0xA0001006, 0xA0002006, 0xA0642003, 0xA0005001}) {
        SCOPED_TRACE(id);
        Select_With(id);
        EXPECT_EQ(Check_Amplifier_Ready_For_Task({}), 0);
        controller->interlock_open = true;
        // Switching reports its general failure 95 and leaves the cause, 56, in the error record,
        // while the readiness check returns the cause itself.
        EXPECT_EQ(Set_Internal_Amp_Level(1), 95U);
        EXPECT_EQ(Last_Error(), 56);
        EXPECT_EQ(Check_Amplifier_Ready_For_Task({}), 56);
    }
}

TEST_F(Internal_Amplifier, A_Task_Needs_A_Healthy_Amplifier_Before_And_Between_Its_Passes)
{
    Select_With(0);
    EXPECT_EQ(Check_Amplifier_Ready_For_Task({}), 29);
    Select_With(0xB0000000);
    EXPECT_EQ(Check_Amplifier_Ready_For_Task({}), 55);

    Select_With(Controller_Amplifier::Sequenced_500V);
    EXPECT_EQ(Check_Amplifier_Ready_For_Task({.Internal_Reference_2 = 1}), 90);
    Tester_Request_Block request{.Amplifier_Mode = 1};
    EXPECT_EQ(Check_Amplifier_Fault_During_Task(request), 0);
    // The last row sets the fault back to 0 so that 53 comes from the unanswered read alone. A
    // fault must be found both before the task and during it.
    for (const auto& [fault, error] : {std::pair{0x10, 92}, {0x20, 93}, {0, 53}}) {
        controller->fault = fault;
        if (error == 53)
            world.Fail("R 4E");
        EXPECT_EQ(Check_Amplifier_Ready_For_Task(request), error);
        EXPECT_EQ(Check_Amplifier_Fault_During_Task(request), error);
    }
}

TEST_F(Internal_Amplifier, Task_Mode_And_Idle_Are_Sent_Unless_The_Controller_Is_Bypassed)
{
    // In mode 1 the beginning sends CA 00 and waits, and the end sends one CA A5; in mode 0
    // neither sends anything. The idle call adds another CA A5 and two more writes in both modes,
    // hence the two CA A5 in a row in the first trace.
    const auto run_task = [](int32_t mode) {
        EXPECT_EQ(Begin_Internal_PIC_Amp_Task(mode), 0);
        End_Internal_PIC_Amp_Task(mode);
        Idle_Internal_PIC_Amplifier();
    };
    Select_With(Controller_Amplifier::Task_Mode_500V);
    run_task(1);
    EXPECT_THAT(Take(Writes_And_Waits), ElementsAre("W 4E: 04 CA 00", "sleep 6000", "W 4E: 04 CA A5", "W 4E: 04 CA A5",
                                                    "W 4E: 04 C2 03", "W 4E: 04 C3 00"));
    // Idling takes the amplifier out of its range, so the index becomes unknown and the next
    // request switches again.
    EXPECT_EQ(Current_Amp_Range_Index, -1);
    run_task(0);
    EXPECT_THAT(Take(Writes_And_Waits), ElementsAre("W 4E: 04 CA A5", "W 4E: 04 C2 03", "W 4E: 04 C3 00"));
    Fail_Once("W 4E: 04 CA 00");
    EXPECT_EQ(Begin_Internal_PIC_Amp_Task(1), 52);

    // With the bypass a request for range 3 ends in range 1. The gain of -10 after the whole task
    // shows that the idle call did not touch the amplifier.
    Host_Options.PIC_Bypass = 1;
    EXPECT_EQ(Set_Internal_Amp_Level(3), 0U);
    EXPECT_EQ(Current_Amp_Range_Index, 1);
    run_task(1);
    EXPECT_EQ(path->Gain(), -10);
}

TEST_F(Internal_Amplifier, A_Task_Mode_That_A_Host_Left_Is_Ended_By_The_Next_Selection_And_By_Unload)
{
    Start_With(0xFE6C, 7);
    Fit(Controller_Amplifier::Task_Mode_500V);
    controller->in_task = true;
    Select();
    EXPECT_FALSE(controller->in_task);
    // The selection has ended the first task mode, so it is set again for Unload to end by itself.
    controller->in_task = true;
    Unload();
    EXPECT_FALSE(controller->in_task);
}

TEST_F(Internal_Amplifier, Defaults_Return_To_Range_0_And_Can_Be_Stored)
{
    const struct {
        uint32_t id;
        std::string name, part_number;
        Words gains;
    } rows[] = {
        {0xA0005000, "500V Rev- Slow ", "hCD5-000/-     ", {-10333, -20333, -50333}},
        {0xA0002006, "200V RevF Slow ", "hCD2-000/F     ", {-5113, -10246, -20492}},
        {0xA1001009, "100V RevH Fast ", "hCD1-000/i    ", {-10000}},
        {0xA0000306, "30V RevF Slow ", "hCD1-000/F     ", {-3000}},
    };
    for (const auto& [id, name, part_number, gains] : rows) {
        SCOPED_TRACE(id);
        // This tester takes stored figures unchanged, so what the second selection reads back can
        // equal the defaults. Another model would put its own speeds in their place.
        Select_With(id, 0xFE6E, 7);
        // Leaves range 0 first, so that the gain of 1 after loading shows that the defaults
        // brought the path back.
        Set_Internal_Amp_Level(1);
        EXPECT_EQ(Load_Tester_Internal_HVA_Defaults(), 1U);
        EXPECT_EQ(path->Gain(), 1);
        const Words defaults = Highest_Range();
        if (id == 0xA0005000) {
            EXPECT_THAT(defaults, ElementsAre(500001, 40000, 4000000, -50333, 0, 51000, 0, 25000, 25000, 2000, 2000));
        }

        EXPECT_TRUE(Write_Tester_Internal_HVA_Parameters());
        EXPECT_FALSE(controller->memory_open);
        // Unload and Select make the driver read the amplifier again; the comparisons below are
        // then with its memory and not with the table that was just written.
        Unload();
        Select();
        EXPECT_EQ(table.Name, name);
        EXPECT_EQ(table.Part_Number, part_number);
        EXPECT_EQ(Column(table.Gain), gains);
        EXPECT_EQ(Highest_Range(), defaults);
    }
}

// Once its memory may have been opened, a multi-range amplifier's memory is closed again whatever follows: open, it
// would take any later write. The first failure is the one reported.
TEST_F(Internal_Amplifier, A_Range_Write_That_Fails_Half_Way_Leaves_The_Memory_Closed)
{
    const struct {
        const char* what;
        int write;         ///< Of the memory writes of the call, from 0: the opening, the six pieces, the closing.
        bool after_acting; ///< The controller acts on it, and every answer is lost.
    } rows[] = {
        {"the opening, whose answers are lost", 0, true},
        {"the first piece", 1, false},
        {"the last piece", 6, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Select_With(0xA0005000, 0xFE6E, 7);
        Load_Tester_Internal_HVA_Defaults();
        std::optional<sim::Bytes> victim;
        // Counts the memory writes, those with C9 as second byte, until it reaches the one of the
        // row, and remembers its bytes. From then on any transfer with the same bytes is hit too,
        // so a repeated attempt fails like the first. `victim` is captured by reference and
        // survives the copying of the lambda, while `writes` counts within the copy that is in
        // use.
        const auto hit = [&, writes = 0](const Event& event) mutable {
            const auto bytes = event.I2C_Bytes_To(0x4E);
            if (!bytes || bytes->size() < 2 || bytes->at(1) != 0xC9)
                return false;
            if (!victim && event.kind == Event::I2C_Write && writes++ == row.write)
                victim = bytes;
            return bytes == victim;
        };
        (row.after_acting ? world.loses_reply : world.fails) = hit;
        EXPECT_FALSE(Write_Tester_Internal_HVA_Parameters());
        EXPECT_EQ(Last_Error(), 52);
        // Both have to go before the next row, whose selection and loading need a controller that
        // answers.
        world.fails = world.loses_reply = nullptr;
        EXPECT_FALSE(controller->memory_open);
    }
}

TEST_F(Internal_Amplifier, Defaults_Keep_The_Range_Of_An_Amplifier_Without_Memory)
{
    for (const auto& [fitted, limit] : {std::pair{1U, 99500}, {2U, 199500}}) {
        SCOPED_TRACE(fitted);
        Select_With(fitted);
        Set_Internal_Amp_Level(1);
        EXPECT_EQ(Load_Tester_Internal_HVA_Defaults(), 1U);
        EXPECT_EQ(path->Gain(), 1);
        EXPECT_EQ(table.Amplifier_ID, 7U);
        EXPECT_THAT(Column(table.Voltage_Limit), ElementsAre(limit));
        EXPECT_EQ(Set_Internal_Amp_Level(1), 0U);
        // Both kinds have ID 7, so the ID cannot tell them apart, and the range found at selection
        // has to be kept. With the wrong one, the 200 V amplifier would be taken for a gain of -10
        // instead of -20.
        EXPECT_EQ(path->Gain(), fitted * -10.0);
    }
}

TEST_F(Internal_Amplifier, Nothing_Is_Stored_That_Did_Not_Come_From_The_Amplifier_Or_Its_Defaults)
{
    const auto expect_refusal = [&] {
        Take(Everything);
        EXPECT_FALSE(Write_Tester_Internal_HVA_Parameters());
        EXPECT_THAT(Take(Everything), IsEmpty());
    };
    // The tester is listed but not selected, so the table does not come from this amplifier, and
    // loading defaults does not change that.
    Fit(Controller_Amplifier::Sequenced_500V);
    List();
    expect_refusal();
    Load_Tester_Internal_HVA_Defaults();
    expect_refusal();

    // The amplifier is still identified, but its ranges could not be read, so the table has range
    // 0 alone. Storing it would overwrite good figures in the amplifier.
    Fail_Once("W 4E: 06 C8 20 00 40");
    Select();
    EXPECT_EQ(table.Amplifier_ID, Controller_Amplifier::Sequenced_500V);
    EXPECT_EQ(table.Range_Count, 1U);
    expect_refusal();

    // With a selected controller the defaults may be stored: the write now gets as far as the bus
    // and ends in 52, the error of the transfer, instead of being refused in silence.
    Load_Tester_Internal_HVA_Defaults();
    world.Fail("W 4E: 26 C9 20 00 24");
    EXPECT_FALSE(Write_Tester_Internal_HVA_Parameters());
    EXPECT_EQ(Last_Error(), 52);

    // Defaults give both of these amplifiers a full table of four ranges, and storing it is still
    // refused without a transfer.
    for (const uint32_t id : {10U, 0xA000200B}) {
        Select_With(id);
        Load_Tester_Internal_HVA_Defaults();
        EXPECT_EQ(table.Range_Count, 4U);
        expect_refusal();
    }
}

} // namespace
} // namespace qmb::test
