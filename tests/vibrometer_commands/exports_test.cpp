// Every export that talks to a controller, over every transport.
#include "tests/vibrometer_commands/communication_test.h"

namespace vibrometer_test {
namespace {

constexpr Item Setting{9, 0, 500};
constexpr Item Displacement_Range{9, 0, 10};

class Exports : public Communication_Test, public testing::WithParamInterface<Transport> {
protected:
    bool On_Serial_Port() const { return GetParam() == Transport::Serial; }
};

INSTANTIATE_TEST_SUITE_P(Over, Exports, testing::Values(Transport::Serial, Transport::Tcp, Transport::Udp),
                         testing::PrintToStringParamName());

TEST_P(Exports, Opening_Asks_For_The_Name_And_The_Devices)
{
    ASSERT_EQ(Try_Open(GetParam()), 0) << Last_Status();
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(Last_Status(), "Success");

    const auto requests = controller.Take_Requests();
    ASSERT_THAT(requests, SizeIs(2));
    const uint16_t port = requests[0].local_port;
    EXPECT_EQ(port == 0, On_Serial_Port());
    const auto low = static_cast<uint8_t>(port);
    const auto high = static_cast<uint8_t>(port >> 8);
    // clang-format off
    EXPECT_EQ(requests[0].packet, (Bytes{1,  0, 0, 0, 0,  0, 0, 0, 0, 0,  0x1C, 0, 0, 0,
                                         0x0E, 0,  0, 0,  low, high,  3,  1, 0,  6, 0,  1, 0,  1}));
    EXPECT_EQ(requests[1].packet, (Bytes{1,  1, 0, 0, 0,  0, 0, 0, 0, 0,  0x1C, 0, 0, 0,
                                         0x0E, 0,  1, 0,  low, high,  3,  1, 0,  32, 0,  1, 0,  1}));
    // clang-format on

    char address[16] = "?";
    VibDeviceIPAddress(handle, address, sizeof address);
    EXPECT_STREQ(address, On_Serial_Port() ? "" : "127.0.0.1");
}

TEST_P(Exports, Devices_And_Commands_Are_Asked_For_Once)
{
    controller.Define({1, 0, 32}, Int16s({1, 7, 9, 9}));
    controller.Define({7, 0, 34}, Int16s({10, 796, -1}));
    Open(GetParam());

    bool found = false;
    for (const auto [type, number, installed] : {std::array{9, 1, 1}, {9, 2, 0}, {22, 0, 0}, {7, 0, 1}, {7, -1, 0}}) {
        EXPECT_EQ(VibHasDevice(handle, type, number, &found), 0);
        EXPECT_EQ(found, installed == 1) << type << ", " << number;
    }
    for (const auto [command, supported] : {std::array{796, 1}, {11, 0}, {10, 1}, {65535, 0}}) {
        EXPECT_EQ(VibHasCommand(handle, 7, 0, command, &found), 0);
        EXPECT_EQ(found, supported == 1) << command;
    }
    EXPECT_EQ(Only_Request().item, (Item{7, 0, 34}));
}

TEST_P(Exports, Single_Values_Are_Written_And_Read_Back)
{
    Open(GetParam());

    float real = 0;
    controller.Define(Setting, Float(0));
    EXPECT_EQ(Call(VibSendSetFloat, Setting, 1.0F), 0);
    EXPECT_EQ(controller.Current(Setting), (Value{Type::Float, {0x00, 0x00, 0x80, 0x3F}}));
    EXPECT_EQ(Call(VibSendGetFloat, Setting, &real), 0);
    EXPECT_EQ(real, 1.0F);

    int16_t half = 0;
    controller.Define(Setting, Int16(0));
    EXPECT_EQ(Call(VibSendSetInt16, Setting, int16_t{-477}), 0);
    EXPECT_EQ(controller.Current(Setting), (Value{Type::Int16, {0x23, 0xFE}})); // Starts like an error reply.
    EXPECT_EQ(Call(VibSendGetInt16, Setting, &half), 0);
    EXPECT_EQ(half, -477);

    int32_t word = 0;
    EXPECT_EQ(Call(VibSendSetInt32, Counter, 0x0A0B0C0D), 0);
    EXPECT_EQ(controller.Current(Counter), (Value{Type::Int32, {0x0D, 0x0C, 0x0B, 0x0A}}));
    EXPECT_EQ(Call(VibSendGetInt32, Counter, &word), 0);
    EXPECT_EQ(word, 0x0A0B0C0D);

    controller.Define(Setting, Text(""));
    EXPECT_EQ(Call(VibSendSetString, Setting, "5 €"), 0);
    EXPECT_EQ(controller.Current(Setting), Text("5 €"));
    EXPECT_EQ(Text_From(VibSendGetString, Setting), "5 €");

    int16_t last = 0;
    controller.Define(Setting, Int16s({-5, 300}), Verb::Get_Dev_Info);
    EXPECT_EQ(Call(VibSendGetDevInfoRange, Setting, &half, &last), 0);
    EXPECT_THAT((std::array{half, last}), ElementsAre(-5, 300));
}

TEST_P(Exports, Generic_Commands_Carry_Their_Verb_Tag_And_Payload)
{
    constexpr Item Tagged{9, 0, 500, 0x0219};
    const struct {
        Verb verb;
        decltype(&VibSendGet) plain;
        decltype(&VibSendGetWithTag) with_tag;
    } reads[] = {{Verb::Get, VibSendGet, VibSendGetWithTag},
                 {Verb::Get_Dev_Info, VibSendGetDevInfo, VibSendGetDevInfoWithTag},
                 {Verb::Get_Value_List, VibSendGetValueList, VibSendGetValueListWithTag}};
    const auto take = [](int32_t payload) {
        std::vector<int16_t> elements(8);
        uint32_t count = 0;
        EXPECT_EQ(VibGetInt16FromPayload(payload, elements.data(), &count, 8), 0);
        VibFreePayload(payload);
        elements.resize(count);
        return elements;
    };
    Open(GetParam());

    int32_t payload = 0;
    for (const auto& read : reads) {
        const auto mark = static_cast<int16_t>(read.verb);
        controller.Define(Setting, Int16(mark), read.verb);
        controller.Define(Tagged, Int16s({mark, -1}), read.verb);
        EXPECT_EQ(Call(read.plain, Setting, &payload), 0);
        EXPECT_THAT(take(payload), ElementsAre(mark));
        EXPECT_EQ(Call(read.with_tag, Tagged, Tagged.tag, &payload), 0);
        EXPECT_THAT(take(payload), ElementsAre(mark, -1));
    }

    const int16_t elements[] = {7, 8, 9};
    payload = VibCreatePayloadFromInt16(elements, 3);
    EXPECT_EQ(Call(VibSendSetWithTag, Tagged, Tagged.tag, payload), 0);
    EXPECT_EQ(controller.Current(Tagged), Int16s({7, 8, 9}));
    EXPECT_EQ(controller.Current(Setting), Int16(3));
    EXPECT_EQ(Call(VibSendSet, Setting, payload), 0);
    EXPECT_EQ(controller.Current(Setting), Int16s({7, 8, 9}));
    VibCloseCommunication(handle);
    EXPECT_THAT(take(payload), ElementsAre(7, 8, 9));
}

TEST_P(Exports, Items_Are_Read_And_Selected_By_Name)
{
    controller.Define(Displacement_Range, Int16s({1, 0}), Verb::Get_Dev_Info);
    Open(GetParam());

    EXPECT_EQ(Text_From(VibItemListGetAllItems, Displacement_Range), "1 mm,20 µm,500 nm");
    EXPECT_EQ(Only_Request().verb, Verb::Get_Value_List);
    EXPECT_EQ(Text_From(VibItemListGetAvailableItems, Displacement_Range), "20 µm,1 mm");
    EXPECT_EQ(Only_Request().verb, Verb::Get_Dev_Info);
    EXPECT_EQ(Call(VibItemListSetCurrentItem, Displacement_Range, "20 µm"), 0);
    EXPECT_EQ(Only_Request().value, Int16(1));
    EXPECT_EQ(Text_From(VibItemListGetCurrentItem, Displacement_Range), "20 µm");

    bool available = false;
    EXPECT_EQ(Call(VibItemListIsItemAvailable, Displacement_Range, "1 mm", &available), 0);
    EXPECT_TRUE(available);
    EXPECT_EQ(Call(VibItemListIsItemAvailable, Displacement_Range, "500 nm", &available), 0);
    EXPECT_FALSE(available);
    EXPECT_EQ(Call(VibItemListSetCurrentItem, Displacement_Range, "500 nm"), 7);
}

TEST_P(Exports, A_Controller_That_Stays_Silent_Gives_No_Handle)
{
    controller.Deliver_Next([](const Bytes&) { return std::vector<Piece>{}; });
    handle = 5;
    EXPECT_EQ(Try_Open(GetParam(), 20), VibStatusTimeout);
    EXPECT_EQ(handle, 0);
    EXPECT_THAT(Last_Status(), StartsWith("Timeout: The device is not responding within the timeout. A command was "
                                          "sent to the device but it is not responding. ("));
    EXPECT_THAT(Last_Status(), EndsWith(" - Device Command: 6)"));
}

} // namespace
} // namespace vibrometer_test
