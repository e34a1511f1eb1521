// Hysteresis measurements of a piezoelectric sample whose motion the vibrometer watches.
#include <algorithm>
#include <cmath>

#include "simulator/amplifiers/drive_path.h"
#include "simulator/vibrometer/analog_output.h"
#include "tests/vibrometer_control/vibrometer_test.h"

namespace qmb::test {
namespace {

using testing::Contains;
using testing::Not;
using testing::StartsWith;

// A triangle of 4 V that takes 1 ms to its peak: a sample that moves 5 um does so at 5 mm/s.
constexpr int Points = 20;
// Five of these periods lead from zero to the peak, so each is 200 us long and one unit of the
// value is 10 ns.
constexpr int32_t Period = 20'000;
constexpr double Peak_Volts = 4;
// Peak_Volts puts 4 nC on this capacitance, and the slope of 4 V/ms drives 4 uA through it.
constexpr double Farads = 1e-9;

// The entries in which that motion is half of the range.
constexpr int32_t Suitable_Velocity = 2;
// Entry 3 of the displacement list is 10 µm, of which 5 um is half, just as 5 mm/s is half of
// velocity entry 2, 10 mm/s.
constexpr int32_t Suitable_Displacement = 3;

// Error_Code of a measurement that ended because the controller failed its preparation or a needed
// switch of the output.
constexpr int32_t Accessory_Failure = 30;

// Closes the loop between sample and vibrometer: the drive gives the sample volts and amperes,
// Motion_At turns these into motion, and the simulated output feeds that motion back into the
// tester's sensor inputs at the gains the controller has at that moment. A test fills the
// settings, calls Measure, then compares the requests, the cycles and the values shown.
class Vibrometer_Ranging_Test : public Vibrometer_Test {
protected:
    Vibrometer_Ranging_Test()
    {
        // Both lists run from the largest range to the smallest, so a higher index means more
        // gain: ranging raises the index for a weak signal and lowers it for an overdriven one.
        controller.Define_Item_List(Velocity_Range, {"1 m/s", "100 mm/s", "10 mm/s", "1 mm/s", "100 µm/s"});
        controller.Define_Item_List(Displacement_Range, {"10 mm", "1 mm", "100 µm", "10 µm", "1 µm", "100 nm"});
        // The counts have to match the lists defined above, because they tell the ranging where
        // each list ends.
        settings.Velocity_Count = 5;
        settings.Displacement_Count = 6;

        Plug_Model(Model_Of_Family(101), sim::Sample::Capacitor(Farads));
        path = &tester->Fit<sim::Drive_Path>();
        // The lambdas read the stroke and the controller's state at each moment, so a test may
        // change either between measurements without connecting the sensors again.
        sequencer->sensor_1 = [this](const sim::Moment& moment) { return output.First_Volts(Motion_At(moment)); };
        sequencer->sensor_2 = [this](const sim::Moment& moment) { return output.Second_Volts(Motion_At(moment)); };
        Select();
        Set_Vibrometer_Pointer(&settings);
    }

    // The sample is a pure capacitor, so current over capacitance is the slope of the voltage. At
    // 4 uA and 1 nF that is 4000 V/s, which with 1.25 um per volt gives 5 mm/s.
    vib::Motion Motion_At(const sim::Moment& moment) const
    {
        const double metres_per_volt = stroke / Peak_Volts;
        return {metres_per_volt * moment.sample_volts, metres_per_volt * moment.sample_amperes / Farads};
    }

    /// Gives Error_Code.
    int32_t Measure(const std::function<void(Tester_Request_Block&)>& adjust = {}, uint8_t use_vibrometer = 2)
    {
        // A new request each time keeps an amplification level or results of an earlier
        // measurement out of this one. It also replaces the old results, so read those before
        // measuring again.
        request = New_Request<Hysteresis_Request>(Points);
        request->Common.Amplification_Level = 5;
        request->Point_Count = Points;
        request->Period_Per_Point = Period;
        int32_t* voltages = request->Point_Voltages;
        // The triangle starts one step above zero: k = 0 gives 0.8 V, k = 4 the peak of 4 V, k = 9
        // zero, k = 14 the trough of -4 V and k = 19 zero again.
        for (int k = 0; k < Points; ++k)
            voltages[k] = Voltage(Peak_Volts * (std::abs((k + 16) % Points - 10) - 5) / 5);
        // Runs after the defaults are in place, so a test can override any of them in the common
        // block.
        if (adjust)
            adjust(request->Common);

        // Cycles counts the runs, so those of an earlier measurement must go first.
        sequencer->runs.clear();
        // Zero leaves the flag as the last measurement left it, which lets a test show that one
        // request for the vibrometer does not carry over to the next measurement.
        if (use_vibrometer != 0) {
            EXPECT_EQ(Set_Use_Vibrometer(use_vibrometer), use_vibrometer);
        }
        // The call itself is expected to succeed even when the measurement fails; the outcome is
        // in Error_Code.
        EXPECT_EQ(External_Tester_IO_Control(Tester_IOCTL_Hysteresis, request.get()), 1);
        return request->Common.Error_Code;
    }

    // Measure_Velocity is left as it is, so a test that also wants velocity recorded sets it
    // separately.
    void Autorange_Both(int32_t velocity_index, int32_t displacement_index)
    {
        settings.Velocity_Autorange = settings.Displacement_Autorange = settings.Measure_Displacement = 1;
        settings.Velocity_Index = velocity_index;
        settings.Displacement_Index = displacement_index;
    }

    /// What was set since the preparation, which has the first connection.
    Trace Take_Steps()
    {
        // The search starts behind the first "open" and cuts up to the second. Without a second
        // connection it cuts everything, so an empty trace means that nothing followed the
        // preparation. At least one request must have been made since the last call.
        Trace steps = Take_Requests();
        steps.erase(steps.begin(), std::find(steps.begin() + 1, steps.end(), "open"));
        std::erase_if(steps, [](const std::string& line) { return !line.starts_with("set"); });
        return steps;
    }

    /// The steps of a measurement of both. On a serial port each quantity is switched to the output first.
    Trace Both(Trace velocity, const Trace& displacement) const
    {
        // The result is the velocity switch, the velocity steps, the displacement switch and then
        // the displacement steps. Over TCP there are no switches, as each quantity has its own
        // sensor input.
        if (!tcp) {
            velocity.insert(velocity.begin(), "set 7.796 = 1");
            velocity.push_back("set 9.796 = 1");
        }
        velocity.insert(velocity.end(), displacement.begin(), displacement.end());
        return velocity;
    }

    /// A cycle is a reference pass and a measurement pass.
    size_t Cycles() const { return (sequencer->runs.size() + 1) / 2; }

    /// The largest value of an input as the host works it out: volts times the value of the record's range.
    double Peak_Shown(int32_t Result_Record::*input, bool velocity)
    {
        // Works on a copy so that reading the lists back cannot disturb the record under test; the
        // two checks on the indices show that the controller and the record agree on the ranges.
        Vibrometer_Settings_Record read = settings;
        double displacements[8], velocities[8], bandwidths[8];
        EXPECT_TRUE(Initialize_Vibrometer_Pointer(&read, displacements, velocities, bandwidths));
        EXPECT_EQ(read.Velocity_Index, settings.Velocity_Index);
        EXPECT_EQ(read.Displacement_Index, settings.Displacement_Index);
        // Drops the requests that this reading caused, and with them any the test has not yet
        // taken. Call Take_Steps before asking for a shown value.
        Take_Requests();

        int32_t counts = 0;
        for (const Result_Record& result : request.Results())
            counts = std::max(counts, std::abs(result.*input));
        return counts * sequencer->Volts_Per_Count() *
               (velocity ? velocities[settings.Velocity_Index] : displacements[settings.Displacement_Index]);
    }

    double Micrometres_Shown() { return Peak_Shown(&Result_Record::Sensor_1, false); }
    double Millimetres_Per_Second_Shown()
    {
        // The serial controller has one switched output, which arrives at sensor 1 for either
        // quantity.
        return Peak_Shown(tcp ? &Result_Record::Sensor_2 : &Result_Record::Sensor_1, true);
    }

    // Built from the controller and model of the base class, which exist before this member does.
    vib::Analog_Output output{controller, model};
    sim::Drive_Path* path = nullptr;
    // Metres the sample moves at Peak_Volts. As the triangle's timing is fixed, this scales the
    // velocity too: 2 mm means 2 m/s.
    double stroke = 5e-6;
    Request_Block<Hysteresis_Request> request;
};

// Each test of this suite runs once per link, and the link's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(, Vibrometer_Ranging_Test, testing::Values(Link::TCP, Link::Serial),
                         testing::PrintToStringParamName());

TEST_P(Vibrometer_Ranging_Test, The_Controller_Is_Prepared_For_One_Measurement_Only)
{
    // Three different indices, so that a value sent to the wrong item would show in the trace.
    settings.Velocity_Index = 4;
    settings.Bandwidth_Index = 1;
    settings.Displacement_Index = 3;
    Trace expected{"open",         "names 7.10", "set 7.10 = 4", "names 7.18",
                   "set 7.18 = 1", "names 9.10", "set 9.10 = 3", "names 7.558"};
    // The links differ in their presets: the serial one ends by switching velocity to the output,
    // which the TCP one has no need of.
    const Trace presets =
        tcp ? Trace{"names 7.20", "set 7.20 = 0", "names 9.558", "set 9.558 = 0", "names 9.700", "set 9.700 = 0"}
            : Trace{"set 7.558 = 0", "names 9.558", "set 9.558 = 0", "names 9.700", "set 9.700 = 1", "set 7.796 = 1"};
    expected.insert(expected.end(), presets.begin(), presets.end());

    EXPECT_EQ(Measure(), 0);
    EXPECT_EQ(Take_Requests(), expected);
    EXPECT_EQ(Cycles(), 1U);
    // No new request for the vibrometer was made, so the controller must hear nothing.
    EXPECT_EQ(Measure({}, 0), 0);
    EXPECT_THAT(Take_Requests(), IsEmpty());

    // A measurement refused for its parameters has still sent the whole preparation, and so has
    // used it up.
    EXPECT_EQ(Measure([](Tester_Request_Block& head) { head.Integrator_Open_Point = -2; }), 75);
    EXPECT_EQ(Take_Requests(), expected);
    EXPECT_EQ(Measure({}, 0), 0);

    // A measurement without a record also uses up the request: once the pointer is back, the next
    // one must stay silent. The empty trace below covers all the measurements since the refused
    // one.
    Set_Vibrometer_Pointer(nullptr);
    EXPECT_EQ(Measure(), 0);
    Set_Vibrometer_Pointer(&settings);
    EXPECT_EQ(Measure({}, 0), 0);
    EXPECT_THAT(Take_Requests(), IsEmpty());
}

TEST_P(Vibrometer_Ranging_Test, Velocity_Settles_From_Both_Directions)
{
    settings.Velocity_Autorange = 1;
    // From 0 the path is 0, 1, 2 and from 4 it is 4, 3, 2. Either way two moves make three cycles.
    // 5 mm/s is 0.5 % of the first range and 5 % of the second, both too weak.
    for (const int32_t start : {0, 4}) {
        settings.Velocity_Index = start;
        EXPECT_EQ(Measure(), 0);
        EXPECT_EQ(Cycles(), 3U);
        EXPECT_EQ(settings.Velocity_Index, Suitable_Velocity);
        EXPECT_NEAR(Millimetres_Per_Second_Shown(), 5, 0.05);
    }
    EXPECT_EQ(settings.Status_Code, 0);
    EXPECT_THAT(Take_Boxes(), IsEmpty());
}

TEST_P(Vibrometer_Ranging_Test, Displacement_Settles_From_Both_Directions)
{
    settings.Displacement_Autorange = 1;
    // On the serial link displacement is ranged only when it is measured, since it must be
    // switched to the output; over TCP autoranging alone is enough.
    settings.Measure_Displacement = !tcp;
    for (const int32_t start : {1, 5}) {
        settings.Displacement_Index = start;
        EXPECT_EQ(Measure(), 0);
        EXPECT_EQ(Cycles(), 3U);
        EXPECT_EQ(settings.Displacement_Index, Suitable_Displacement);
        EXPECT_NEAR(Micrometres_Shown(), 5, 0.05);
    }
}

TEST_P(Vibrometer_Ranging_Test, Velocity_Is_Ranged_First_And_Displacement_After_It)
{
    Autorange_Both(0, 5);
    settings.Measure_Velocity = 1;

    EXPECT_EQ(Measure(), 0);

    EXPECT_EQ(Take_Steps(), Both({"set 7.10 = 1", "set 7.10 = 2"}, {"set 9.10 = 4", "set 9.10 = 3"}));
    // Over TCP both signals are recorded in every cycle, so the last velocity cycle also judges
    // the displacement: 1 + 2 + 2. On the serial link displacement needs a first cycle of its own
    // after the switch: 3 + 3.
    EXPECT_EQ(Cycles(), tcp ? 5U : 6U);
    EXPECT_NEAR(Micrometres_Shown(), 5, 0.05);
    // Point 4 is the peak of the triangle, where the capacitor holds 4 nC.
    EXPECT_NEAR(Coulombs(request.Results()[4]), Farads * Peak_Volts, 0.02 * Farads * Peak_Volts);
}

TEST_P(Vibrometer_Ranging_Test, The_Amplification_Settles_Before_A_Range_Moves)
{
    const auto automatic = [](Tester_Request_Block& head) { head.Auto_Amplification = 1; };
    // Measures without the vibrometer first, to learn how many cycles the level search takes by
    // itself.
    ASSERT_EQ(Measure(automatic, 0), 0);
    const size_t level_cycles = Cycles();
    const int32_t level = request->Common.Amplification_Level;
    ASSERT_GT(level_cycles, 1U);
    settings.Velocity_Autorange = 1;

    EXPECT_EQ(Measure(automatic), 0);

    // The cycle that settles the level is also the first one the ranging judges, so two moves of
    // the range add two cycles.
    EXPECT_EQ(Cycles(), level_cycles + 2);
    EXPECT_EQ(request->Common.Amplification_Level, level);
    EXPECT_NEAR(Millimetres_Per_Second_Shown(), 5, 0.05);
}

TEST_P(Vibrometer_Ranging_Test, A_Level_Search_That_Gave_Up_Is_Still_Reported_After_The_Ranging)
{
    const auto automatic = [](Tester_Request_Block& head) { head.Auto_Amplification = 1; };
    What_Is_Tester_USD()->Max_Amplification_Attempts = 1;
    // With a single attempt the search gives up with code 3. The ranging that follows must neither
    // be skipped nor replace that code.
    ASSERT_EQ(Measure(automatic, 0), 3);
    settings.Velocity_Autorange = 1;

    EXPECT_EQ(Measure(automatic), 3);

    EXPECT_EQ(settings.Velocity_Index, Suitable_Velocity);
    EXPECT_NEAR(Millimetres_Per_Second_Shown(), 5, 0.05);
}

TEST_P(Vibrometer_Ranging_Test, The_Window_Is_From_9_4_To_94_Percent_Of_A_Range)
{
    // 9.3 % moves to the next smaller range, where it is 93 % and stays; 95 % moves to the next
    // larger one, where it is 9.5 % and stays. The limits are a factor of ten apart, like the
    // ranges, so neither case swings back.
    for (const auto& [share, step] : {std::pair{0.093, +1}, {0.095, 0}, {0.93, 0}, {0.95, -1}}) {
        Autorange_Both(Suitable_Velocity, Suitable_Displacement);
        stroke = share * 10e-6;
        EXPECT_EQ(Measure(), 0);
        EXPECT_EQ(settings.Velocity_Index, Suitable_Velocity + step) << share;
        EXPECT_EQ(settings.Displacement_Index, Suitable_Displacement + step) << share;
    }
}

TEST_P(Vibrometer_Ranging_Test, A_Signal_Between_Two_Ranges_Ends_On_The_Larger)
{
    // 5 mm/s is 5 % of the larger range, hence too weak, but 250 % of the smaller. The ranging
    // must go back up and then stop instead of swinging between them.
    controller.Define_Item_List(Velocity_Range, {"100 mm/s", "2 mm/s"});
    controller.Define_Item_List(Displacement_Range, {"100 µm", "2 µm"});
    settings.Velocity_Count = settings.Displacement_Count = 2;
    Autorange_Both(0, 0);
    // Presses stop after ten cycles, so that endless ranging would end in a wrong result and not
    // hang the test.
    sequencer->before_task = [this](const sim::Task&) {
        if (Cycles() > 10)
            world.stop_window.updates_until_press = 1;
    };

    EXPECT_EQ(Measure(), 0);

    EXPECT_EQ(Take_Steps(), Both({"set 7.10 = 1", "set 7.10 = 0"}, {"set 9.10 = 1", "set 9.10 = 0"}));
}

TEST_P(Vibrometer_Ranging_Test, At_The_Ends_Of_A_List_The_Measurement_Stands)
{
    // No motion at all: velocity moves to its last entry, displacement is there already, and a
    // signal too weak for the last range is not reported as a problem.
    stroke = 0;
    Autorange_Both(3, 5);
    EXPECT_EQ(Measure(), 0);
    EXPECT_EQ(Take_Steps(), Both({"set 7.10 = 4"}, {}));
    EXPECT_EQ(settings.Status_Code, 0);

    // 2 m/s exceeds even the 1 m/s range, while 2 mm is 20 % of the 10 mm range, so velocity alone
    // is reported.
    stroke = 2e-3;
    Autorange_Both(1, 0);
    EXPECT_EQ(Measure(), 0);
    EXPECT_EQ(Take_Steps(), Both({"set 7.10 = 0"}, {}));
    EXPECT_EQ(settings.Status_Code, 500);
    EXPECT_STREQ(settings.Status_Text, "Velocity signal too high and cannot be reduced");

    // Now 20 m/s and 20 mm exceed both largest ranges. Displacement is judged last, so its status
    // replaces that of the velocity.
    stroke = 20e-3;
    EXPECT_EQ(Measure(), 0);
    EXPECT_EQ(settings.Status_Code, 700);
    EXPECT_STREQ(settings.Status_Text, "Displacement signal too high and cannot be reduced");
    EXPECT_THAT(Take_Boxes(), IsEmpty());
}

TEST_P(Vibrometer_Ranging_Test, A_Refused_Range_Stays_Out_Of_The_Record)
{
    // The lists still name all entries, but just 0 and 1 are available. Velocity moves from 0 to 1
    // and is refused 2; displacement starts at 1 and has its first move refused.
    for (const vib::Item list : {Velocity_Range, Displacement_Range})
        controller.Define(list, vib::Int16s({0, 1}), vib::Verb::Get_Dev_Info);
    Autorange_Both(0, 1);

    EXPECT_EQ(Measure(), 0);

    const auto text = [&](const std::string& tag) { return Refused_Range + tag + (tcp ? "RAZ]" : "REV]"); };
    EXPECT_THAT(Take_Boxes(), ElementsAre("warning : " + text(" [Change_Vibrometer_Velocity_Gain: 2"),
                                          "warning : " + text(" [Change_Vibrometer_Displacement_Gain: 3")));
    // Each refusal gives its own warning, but the record has room for one status and keeps the
    // later.
    EXPECT_EQ(settings.Status_Code, 7);
    EXPECT_EQ(settings.Status_Text, text(" [Change_Vibrometer_Displacement_Gain: 3"));
    EXPECT_EQ(settings.Velocity_Index, 1);
    EXPECT_EQ(settings.Displacement_Index, 1);
    // 5 um is just 0.5 % of the 1 mm range, so a count weighs more and the tolerance is wider.
    EXPECT_NEAR(Micrometres_Shown(), 5, 0.2);
}

TEST_P(Vibrometer_Ranging_Test, A_Stop_Or_A_Failure_Ends_The_Ranging_And_Is_Reported)
{
    const struct {
        int32_t outcome;
        std::function<void()> happen;
    } rows[] = {
        {9, [this] { world.stop_window.updates_until_press = 1; }},
        {-5, [this] { sequencer->forced_status = 0x04; }},
        {10, [this] { world.Fail("BULK IN"); }},
    };
    for (const auto& row : rows) {
        for (const size_t cycle : {1, 2}) {
            Autorange_Both(0, 0);
            sequencer->before_task = [&](const sim::Task&) {
                // One run for the first cycle and three for the second, so the event falls inside
                // the cycle under test.
                if (sequencer->runs.size() == 2 * cycle - 1)
                    row.happen();
            };

            EXPECT_EQ(Measure(), row.outcome);

            EXPECT_EQ(Cycles(), cycle) << row.outcome;
            // An event in the first cycle leaves the index at 0; one in the second finds it at 1,
            // after a single move that is kept.
            EXPECT_EQ(settings.Velocity_Index, static_cast<int32_t>(cycle) - 1) << row.outcome;
            EXPECT_THAT(Take_Steps(), Not(Contains(StartsWith("set 9"))));
            // Clears what the row has set, or it would also end the next measurement.
            sequencer->forced_status = 0;
            world.fails = {};
        }
    }
}

TEST_P(Vibrometer_Ranging_Test, No_Range_Moves_By_Points_That_Were_Not_Read_Back)
{
    tester->plugged_in = false;
    Plug_Model(Model_Of_Family(45), sim::Sample::Capacitor(Farads));
    Select();
    sequencer->forced_status = 0x80; // The only overflow after which ranging goes on.

    // It comes in the reference pass; or in a compensation run that trims a drift, which ends the cycle before its
    // passes.
    for (const bool compensate : {false, true}) {
        SCOPED_TRACE(compensate ? "compensated" : "uncompensated");
        Autorange_Both(0, 0);
        sequencer->drift_amperes = compensate ? -5e-9 : 0;

        EXPECT_EQ(Measure([=](Tester_Request_Block& head) {
                      head.Amplification_Level = 1;
                      head.Compensation = compensate;
                  }),
                  -3);

        // Either way there is a single run, which Cycles rounds up to one cycle.
        EXPECT_EQ(Cycles(), 1U);
        EXPECT_EQ(settings.Velocity_Index, 0);
        EXPECT_EQ(settings.Displacement_Index, 0);
        // The serial output is switched to velocity before the cycle, but no range may follow.
        EXPECT_EQ(Take_Steps(), tcp ? Trace{} : Trace{"set 7.796 = 1"});
    }
}

TEST_P(Vibrometer_Ranging_Test, A_Failed_Preparation_Drives_Nothing_And_Is_Reported)
{
    // The preparation asks for this item on both links, so it fails on either.
    controller.Remove({9, 0, 700});

    EXPECT_EQ(Measure(), Accessory_Failure);

    EXPECT_EQ(request->Common.Task_Code, 130);
    // Taking USB events along with the boxes shows that no transfer reached the tester.
    EXPECT_THAT(Take(Event::Message_Box | Event::USB), ElementsAre("warning : " + Unknown_Command(700)));
    EXPECT_EQ(settings.Status_Code, 0);
    EXPECT_EQ(Measure({}, 0), 0);
}

using Vibrometer_Output_Switch = Vibrometer_Ranging_Test;
// The alias gives these tests a suite of their own, run on the serial link alone, because they
// depend on its output switch.
INSTANTIATE_TEST_SUITE_P(, Vibrometer_Output_Switch, testing::Values(Link::Serial), testing::PrintToStringParamName());

TEST_P(Vibrometer_Output_Switch, Displacement_Is_Not_Ranged_By_A_Velocity_Signal)
{
    // Measure_Displacement stays off, so the output carries velocity throughout and displacement
    // has no signal to be ranged by.
    settings.Displacement_Autorange = settings.Measure_Velocity = 1;

    EXPECT_EQ(Measure(), 0);

    EXPECT_THAT(Take_Steps(), ElementsAre("set 7.796 = 1"));
}

TEST_P(Vibrometer_Output_Switch, Velocity_Never_Passes_For_Displacement_And_The_Amplifier_Is_Made_Safe)
{
    path->Add<sim::HV_Interface>();
    // The interface was added after the constructor's selection, so the tester is selected again.
    Select();
    controller.Remove({9, 0, 796});
    settings.Measure_Displacement = 1;
    sequencer->before_task = [this](const sim::Task&) { EXPECT_TRUE(path->Route_Is_Live()); };

    // Without velocity the switch to displacement fails before any run; with it, one velocity
    // cycle is complete by then. Both must end with the route off and no charge delivered.
    for (const uint8_t velocity_first : {0, 1}) {
        settings.Measure_Velocity = velocity_first;

        EXPECT_EQ(Measure([](Tester_Request_Block& head) { head.Amplifier_Mode = 2; }), Accessory_Failure);

        EXPECT_EQ(Cycles(), velocity_first);
        EXPECT_FALSE(path->Route_Is_Live());
        EXPECT_EQ(request.Results()[4].Charge, 0);
        const std::string text = Unknown_Command(796) + " [Set_REV_500_Displacement_Output: 4REV]";
        EXPECT_THAT(Take_Boxes(), ElementsAre("warning : " + text));
        EXPECT_EQ(settings.Status_Text, text);
    }
}

TEST_P(Vibrometer_Output_Switch, A_Failed_Second_Switch_To_Velocity_Only_Warns)
{
    settings.Measure_Velocity = 1;
    settings.Velocity_Index = Suitable_Velocity;
    controller.On_Set({9, 0, 700}, [this](const vib::Value&) {
        // Once the preparation's last request is answered, the switch is gone.
        const auto unchanged = [](vib::Bytes reply) { return std::vector{vib::Piece{std::move(reply)}}; };
        // Queued while 9.700 is being set, so this passes on the reply to that request; the next
        // one handles the reply to the switch 7.796, the last of the preparation.
        controller.Deliver_Next(unchanged);
        controller.Deliver_Next([=, this](vib::Bytes reply) {
            controller.Remove({7, 0, 796});
            return unchanged(std::move(reply));
        });
    });

    EXPECT_EQ(Measure(), 0);

    EXPECT_THAT(Take_Boxes(), ElementsAre("warning : " + Unknown_Command(796)));
    EXPECT_EQ(settings.Status_Code, 5);
    // The preparation had already switched velocity to the output, so the values are right
    // although the repeated switch failed.
    EXPECT_NEAR(Millimetres_Per_Second_Shown(), 5, 0.05);
}

} // namespace
} // namespace qmb::test
