// The exports with which the host reads the controller's lists and sets its items.
#include <clocale>
#include <new>

#include "tests/vibrometer_control/vibrometer_test.h"
#include "vibrometer/connection.h"

namespace qmb::test {
namespace {

using testing::DoubleEq;
using testing::StartsWith;

constexpr double Untouched = -1;

class Vibrometer_Control : public Vibrometer_Test {
protected:
    bool Initialize()
    {
        return Initialize_Vibrometer_Pointer(&settings, displacements.data(), velocities.data(), bandwidths.data());
    }

    /// Calls an export whose last arguments say where the controller is.
    template <typename Export, typename... Index>
    bool Call(Export function, Index... index)
    {
        return function(index..., settings.COM_Port, settings.Baud_Rate, settings.Use_Ethernet, 127, 0, 1, 200);
    }

    /// Lets the next connection open, and answers its first real request with this.
    void Spoil_Second_Reply(const vib::Piece& piece)
    {
        controller.Deliver_Next([](vib::Bytes reply) { return std::vector{vib::Piece{std::move(reply)}}; });
        controller.Deliver_Next([=](const vib::Bytes&) { return std::vector{piece}; });
    }

    std::vector<double> displacements = std::vector(16, Untouched);
    std::vector<double> velocities = displacements;
    std::vector<double> bandwidths = displacements;
};

INSTANTIATE_TEST_SUITE_P(, Vibrometer_Control, testing::Values(Link::TCP, Link::Serial),
                         testing::PrintToStringParamName());

TEST_P(Vibrometer_Control, Indexes_Count_All_Entries_And_The_Rest_The_Available_Ones)
{
    controller.Define_Item_List(Velocity_Range, {"8 m/s", "4 m/s", "2 m/s", "1 m/s"}, 3);
    controller.Define(Velocity_Range, vib::Int16s({1, 3}), vib::Verb::Get_Dev_Info);
    controller.Define(Bandwidth, vib::Int16(-1));
    controller.Define_Item_List(Displacement_Range, {"8 mm", "4 mm", "2 mm", "1 mm"}, 2);
    settings.Status_Code = 500;

    ASSERT_TRUE(Initialize());

    EXPECT_THAT(Take_Requests(), ElementsAre("open", "names 7.10", "names 7.18", "names 9.10", "available 7.10",
                                             "available 7.18", "available 9.10", "get 9.10", "get 7.10", "get 7.18"));
    EXPECT_THAT((std::array{settings.Velocity_Index, settings.Bandwidth_Index, settings.Displacement_Index}),
                ElementsAre(3, -1, 2));
    EXPECT_THAT((std::array{settings.Velocity_Count, settings.Bandwidth_Count, settings.Displacement_Count}),
                ElementsAre(2, 3, 4));
    velocities.resize(3);
    EXPECT_THAT(velocities, ElementsAre(tcp ? 2000 : 1000, tcp ? 500 : 250, Untouched));

    EXPECT_EQ(Get_Vibrometer_Velocity_List_Count(&settings), 2);
    EXPECT_EQ(Get_Vibrometer_Velocity_Bandwidth_List_Count(&settings), 3);
    EXPECT_EQ(Get_Vibrometer_Displacement_List_Count(&settings), 4);
    EXPECT_EQ(settings.Status_Code, 500);
    EXPECT_THAT(Take_Boxes(), IsEmpty());
}

TEST_P(Vibrometer_Control, Range_Names_Become_Numbers_In_Any_Locale)
{
    struct Row {
        std::string name;
        double over_tcp;
        double on_serial_port;
    };
    const auto check = [&](vib::Item list, const std::vector<double>& values, const std::vector<Row>& rows) {
        std::vector<std::string> names;
        for (const Row& row : rows)
            names.push_back(row.name);
        controller.Define_Item_List(list, names);
        ASSERT_TRUE(Initialize());
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_THAT(values[k], DoubleEq(tcp ? rows[k].over_tcp : rows[k].on_serial_port)) << rows[k].name;
    };

    // Windows always has a locale with a decimal comma; elsewhere it is used if it is installed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        std::setlocale(LC_NUMERIC, "German");
    check(Displacement_Range, displacements,
          {{"20 µm", 10, 5},
           {"1 mm", 500, 250},
           {"500 nm", 0.25, 0},
           {" 2.5µm/V", 1.25, 0.625},
           {"1 m", 0, 0},
           {"", 0, 0},
           {"m", 0, 0},
           {"inf mm", 0, 0}});
    check(Velocity_Range, velocities,
          {{"100 mm/s", 50, 25},
           {"1 m/s", 500, 250},
           {"2.5 mm/s", 1.25, 0.625},
           {"10 µm/s", 0.005, 0.0025},
           {"10 um/s", 0.005, 0.0025},
           {"400 nm/s", 0.0002, 0.0001},
           {"", 0, 0},
           {"m/s", 0, 0},
           {"5 in/s", 0, 0}});
    check(Bandwidth, bandwidths, {{"1.5 MHz", 1500, 1}, {"100 kHz", 100, 100}, {"2M", 2000, 2}, {"Off", 0, 0}});
    std::setlocale(LC_NUMERIC, "C");
}

TEST_P(Vibrometer_Control, Each_Setting_Has_A_Connection_Of_Its_Own)
{
    EXPECT_TRUE(Call(Set_Vibrometer_Velocity_Index, 0x10002));
    EXPECT_TRUE(Call(Set_Vibrometer_Bandwidth_Index, 1));
    EXPECT_TRUE(Call(Set_Vibrometer_Displacement_Index, 2));
    EXPECT_TRUE(Call(Autofocus_Vibrometer));

    EXPECT_THAT(Take_Requests(),
                ElementsAreArray({"open", "names 7.10", "set 7.10 = 2", "open", "names 7.18", "set 7.18 = 1", "open",
                                  "names 9.10", "set 9.10 = 2", "open", "set 2.64 = 1"}));
    EXPECT_THAT(Take_Boxes(), IsEmpty());
}

TEST_P(Vibrometer_Control, A_Refused_Setting_Warns_And_Leaves_The_Registered_Record_Alone)
{
    Load();
    Set_Vibrometer_Pointer(&settings);
    controller.Remove({2, 0, 64});
    controller.Define({2, 0, 65}, vib::Int16(0));

    EXPECT_FALSE(Call(Set_Vibrometer_Velocity_Index, 3));
    EXPECT_FALSE(Call(Autofocus_Vibrometer));

    EXPECT_THAT(Take_Boxes(),
                ElementsAre(std::string("warning : ") + Refused_Range, "warning : " + Unknown_Command(64)));
    EXPECT_EQ(settings.Status_Code, 0);
}

TEST_P(Vibrometer_Control, A_Failed_Initialization_Is_Recorded_On_A_Serial_Port_Only)
{
    controller.Remove(Bandwidth);

    EXPECT_FALSE(Initialize());

    const std::string text = Unknown_Command(18) + (tcp ? "" : " [Initialize_Vibrometer_Pointer: 5REV]");
    EXPECT_THAT(Take_Boxes(), ElementsAre((tcp ? "warning : " : "box : ") + text));
    EXPECT_EQ(settings.Status_Code, tcp ? 0 : 5);
    EXPECT_EQ(settings.Status_Text, tcp ? "" : text);
}

TEST_P(Vibrometer_Control, No_Failure_Of_Any_Kind_Reaches_The_Host)
{
    const auto expect_failure = [&](int32_t status) {
        EXPECT_EQ(Get_Vibrometer_Velocity_List_Count(&settings), -1);
        EXPECT_EQ(settings.Status_Code, status);
        EXPECT_THAT(settings.Status_Text, EndsWith(" - Status Code: " + std::to_string(status)));
        EXPECT_THAT(Take_Boxes(), ElementsAre(std::string("box : ") + settings.Status_Text));
    };

    Spoil_Second_Reply(tcp ? vib::Piece{.kind = vib::Piece::Hang_Up} : vib::Piece{sim::From_Hex("21 FF 21 21 0D 0A")});
    expect_failure(tcp ? 2004 : 2009);

    controller.Define(Velocity_Range, vib::Int16s({3}), vib::Verb::Get_Dev_Info); // It has three names.
    expect_failure(2000);

    settings.COM_Port = 99;
    settings.IP_Address[3] = 201;
    expect_failure(2004);

    EXPECT_FALSE(With_Controller({tcp, 7, 115200, {127, 0, 1, 200}}, {.record = &settings},
                                 [](Controller&) { throw std::bad_alloc(); }));
    EXPECT_EQ(settings.Status_Code, 2006);
}

TEST_P(Vibrometer_Control, A_Long_Failure_Text_Is_Cut_To_Its_Field)
{
    controller.Define(Velocity_Range, vib::Int16s(std::vector<int16_t>(600, 0x0101)), vib::Verb::Get_Value_List);

    EXPECT_EQ(Get_Vibrometer_Velocity_List_Count(&settings), -1);

    EXPECT_THAT(settings.Status_Text, StartsWith("Received wrong payload type"));
    EXPECT_EQ(std::string(settings.Status_Text).size(), 999U);
    EXPECT_EQ(settings.Use_Ethernet, tcp ? 2 : 0);
}

TEST_P(Vibrometer_Control, Only_The_Displacement_Count_Over_TCP_Waits_For_A_Slow_Controller)
{
    const auto count_slowly = [&](auto count) {
        controller.Deliver_Next([](vib::Bytes reply) { return std::vector{vib::Piece{std::move(reply), 2500ms}}; });
        return count(&settings);
    };

    EXPECT_EQ(count_slowly(Get_Vibrometer_Displacement_List_Count), tcp ? 3 : -1);
    if (tcp) {
        EXPECT_EQ(count_slowly(Get_Vibrometer_Velocity_List_Count), -1);
    }
    EXPECT_EQ(settings.Status_Code, 2008);
}

TEST_P(Vibrometer_Control, Null_Pointers_Fail_Without_A_Connection)
{
    EXPECT_EQ(Get_Vibrometer_Velocity_List_Count(nullptr), -1);
    EXPECT_FALSE(Initialize_Vibrometer_Pointer(nullptr, displacements.data(), velocities.data(), bandwidths.data()));
    EXPECT_FALSE(Initialize_Vibrometer_Pointer(&settings, displacements.data(), nullptr, bandwidths.data()));
    EXPECT_THAT(Take_Requests(), IsEmpty());
}

using Vibrometer_Registration = Driver_Test;

TEST_F(Vibrometer_Registration, Lasts_Until_Unload)
{
    Vibrometer_Settings_Record settings{};
    Load();

    EXPECT_EQ(Set_Vibrometer_Pointer(&settings), &settings);
    EXPECT_EQ(Get_Vibrometer_Pointer(), &settings);
    Unload();
    EXPECT_EQ(Get_Vibrometer_Pointer(), nullptr);
}

} // namespace
} // namespace qmb::test
