// What the host is told when the controller refuses, or answers something else than it was asked.
#include "simulator/vibrometer/wire.h"
#include "tests/vibrometer_commands/communication_test.h"

namespace vibrometer_test {
namespace {

constexpr Item Label{1, 0, 77};
constexpr Item Range{7, 0, 10};
const std::string Invalid_Format = "Invalid response format: The device sent a response with an invalid format.";

class Replies : public Communication_Test {
protected:
    explicit Replies(Model model = Model::RAZ_E_110) : Communication_Test(model)
    {
        controller.Define(Label, Text("café"));
        Open(Transport::Tcp);
    }

    int32_t Read_Counter() { return Call(VibSendGetInt32, Counter, &value); }

    int32_t value = -1;
};

TEST_F(Replies, An_Error_Reply_Gives_The_Controllers_Code_But_Never_Success)
{
    const std::tuple<const char*, int32_t, std::string> cases[] = {{"#12", 12, "Firmware error: Wrong operation mode"},
                                                                   {"#   26 and more", 26, "No permission."},
                                                                   {"# 28", 28, "Status code: 28"},
                                                                   {"# -5", -5, "Status code: -5"},
                                                                   {"# 0", 2009, Invalid_Format},
                                                                   {"#", 2009, Invalid_Format},
                                                                   {"#one", 2009, Invalid_Format},
                                                                   {"# 4294967297", 2009, Invalid_Format}};
    for (const auto& [reply, status, text] : cases) {
        controller.Answer_Next(Text(reply));
        EXPECT_EQ(Read_Counter(), status) << reply;
        EXPECT_EQ(Last_Status(), text + " (Device command: 291)");
    }
    EXPECT_EQ(value, -1);
}

TEST_F(Replies, A_Value_Of_Another_Type_Or_Size_Is_Not_Delivered)
{
    const std::tuple<Value, int32_t, const char*> cases[] = {
        {Int16s({42, -256}), 2010, "(Device Command: 291, Payload Type: 3, Payload: 0x2a 0x0 0x0 0xff )"},
        {{Type::UInt8, Bytes(1001, 1)}, 2010, " 0x1 0x1 )"},
        {{Type::UInt8, Bytes(1002, 1)}, 2010, " 0x1 0x1 ...)"},
        {{Type::Int32, Bytes(5)}, 2000, "The received payload has a larger size than expected."},
        {{Type::Int32, Bytes(3)},
         2000,
         "Reading binary data out of range. Index: 0. Bytes to read: 4. Binary data size: 3. "}};
    for (const auto& [reply, status, text] : cases) {
        controller.Answer_Next(reply);
        EXPECT_EQ(Read_Counter(), status);
        EXPECT_THAT(Last_Status(), EndsWith(text));
    }
    EXPECT_EQ(value, -1);

    int16_t first = -1;
    int16_t second = -1;
    controller.Answer_Next(Int16s({1, 2, 3}));
    EXPECT_EQ(Call(VibSendGetDevInfoRange, Range, &first, &second), 2009);
    controller.Answer_Next({Type::Int16, Bytes(5)});
    EXPECT_EQ(Call(VibSendGetDevInfoRange, Range, &first, &second), 2000);
    EXPECT_THAT((std::array{first, second}), ElementsAre(-1, -1));
}

TEST_F(Replies, A_Malformed_Message_Fails_Only_Its_Own_Command)
{
    constexpr size_t Message_Type = 0;
    constexpr size_t Length = 14;
    const std::tuple<size_t, uint8_t, std::string> cases[] = {
        {Message_Type, 3, "Unknown message type."},
        {Length, 4, "Invalid payload size."},
        {Length, 8, Invalid_Format + " (Response has not the expected payload size. - Device Command: 291)"}};
    for (const auto& fault : cases) {
        controller.Deliver_Next([=](Bytes reply) {
            reply.at(std::get<0>(fault)) = std::get<1>(fault);
            return std::vector<Piece>{{reply}};
        });
        EXPECT_NE(Read_Counter(), 0);
        EXPECT_EQ(Last_Status(), std::get<2>(fault));
        EXPECT_EQ(Read_Counter(), 0);
    }
}

TEST_F(Replies, Answers_Out_Of_Order_Go_To_Their_Own_Requests)
{
    // The opening took command numbers 0 and 1.
    controller.Deliver_Next([](const Bytes& reply) {
        Bytes both = Response_Packet(3, Int32(33));
        both.insert(both.end(), reply.begin(), reply.end());
        return std::vector<Piece>{{both}};
    });
    controller.Deliver_Next([](const Bytes&) { return std::vector<Piece>{}; });
    EXPECT_EQ(Read_Counter(), 0);
    EXPECT_EQ(value, Counter_Value);
    EXPECT_EQ(Read_Counter(), 0);
    EXPECT_EQ(value, 33);
}

TEST_F(Replies, A_Set_Succeeds_Only_On_The_Acknowledge)
{
    const std::pair<Value, std::string> cases[] = {
        {Text("**"), "0x2a 0x2a "}, {Text(""), ""}, {{Type::UInt8, {'*'}}, "0x2a "}};
    for (const auto& [reply, dump] : cases) {
        controller.Answer_Next(reply);
        EXPECT_EQ(Call(VibSendSetInt32, Counter, 1), 2009);
        EXPECT_EQ(Last_Status(), Invalid_Format + " (Has not received expected acknowledge. Device command: 291. " +
                                     "Payload: \"" + dump + "\")");
    }
}

TEST_F(Replies, A_Peer_Without_A_Name_Or_A_Device_List_Gives_No_Handle)
{
    for (const Value& name : {Int16(1), Text("")}) {
        controller.Answer_Next(name);
        EXPECT_EQ(Try_Open(Transport::Tcp), 2009);
        EXPECT_THAT(Last_Status(), EndsWith("(Received not a controller name by communication checking.)"));
    }
    controller.Answer_Next(Text("name"));
    controller.Answer_Next(Error_Reply(14));
    EXPECT_EQ(Try_Open(Transport::Tcp), 14);
    EXPECT_EQ(handle, 0);
    Open(Transport::Tcp);
    EXPECT_EQ(handle, 1);
}

TEST_F(Replies, An_Answer_Without_Whole_Elements_Makes_No_Payload)
{
    const std::pair<Value, int32_t> cases[] = {
        {{}, 2009}, {{Type::Double, Bytes(12)}, 2009}, {{Type::Byte, {1}}, 2000}};
    for (const auto& [reply, status] : cases) {
        int32_t payload = 5;
        controller.Answer_Next(reply);
        EXPECT_EQ(Call(VibSendGet, Counter, &payload), status);
        EXPECT_EQ(payload, 0);
    }
}

TEST_F(Replies, A_Text_Is_Delivered_Whole_Or_Not_At_All)
{
    std::string buffer = "????????";
    EXPECT_EQ(Call(VibSendGetString, Label, buffer.data(), 5U), 2003);
    EXPECT_EQ(Last_Status(), "Range error. (The buffer is too small.)");
    EXPECT_EQ(Call(VibItemListGetCurrentItem, Range, buffer.data(), 5U), 2003);
    EXPECT_EQ(buffer, "????????");
    EXPECT_EQ(Call(VibSendGetString, Label, buffer.data(), 7U), 0);
    EXPECT_EQ(buffer, std::string("café\0\0?", 8));

    // As a payload, it keeps a zero of its own.
    int32_t payload = 0;
    EXPECT_EQ(Call(VibSendGet, Label, &payload), 0);
    EXPECT_EQ(VibGetCStrFromPayload(payload, buffer.data(), 6), 2003);
    EXPECT_EQ(VibGetCStrFromPayload(payload, buffer.data(), 7), 0);
    EXPECT_STREQ(buffer.c_str(), "café");
    VibFreePayload(payload);
}

TEST_F(Replies, Item_Names_Are_Split_At_Commas_And_Matched_Exactly)
{
    controller.Answer_Next(Error_Reply(14));
    EXPECT_EQ(Text_From(VibItemListGetAllItems, Range), "status 14");
    controller.Define(Range, Text(",Off, on,Off,"), Verb::Get_Value_List);
    EXPECT_EQ(Text_From(VibItemListGetAllItems, Range), ",Off, on,Off");

    controller.Take_Requests();
    EXPECT_EQ(Call(VibItemListSetCurrentItem, Range, "off"), 2002);
    EXPECT_EQ(Call(VibItemListSetCurrentItem, Range, "on"), 2002);
    EXPECT_EQ(Call(VibItemListSetCurrentItem, Range, "Off"), 0);
    EXPECT_EQ(Only_Request().value, Int16(1));

    for (const int16_t index : {-1, 4}) {
        controller.Answer_Next(Int16(index));
        EXPECT_EQ(Text_From(VibItemListGetCurrentItem, Range), "status 2000");
        EXPECT_EQ(Last_Status(), "invalid vector<T> subscript");
    }
}

class Latin_1_Replies : public Replies {
protected:
    Latin_1_Replies() : Replies(Model::REV_500) {}
};

TEST_F(Latin_1_Replies, Texts_Are_Converted_Until_The_Controller_Speaks_Utf_8)
{
    EXPECT_EQ(Text_From(VibSendGetString, Label), "café");
    controller.Take_Requests();
    EXPECT_EQ(Call(VibSendSetString, Label, "20 µm"), 0);
    EXPECT_EQ(Only_Request().value, Text("20 \xB5m", Type::Latin_1));

    controller.Answer_Next(Text("# 14"));
    EXPECT_EQ(Read_Counter(), 14);
    EXPECT_EQ(Call(VibSendSetString, Label, "x"), 0);
    controller.Answer_Next(Text("€"));
    EXPECT_EQ(Text_From(VibSendGetString, Label), "€");
    controller.Take_Requests();
    Call(VibSendSetString, Label, "µ");
    EXPECT_EQ(Only_Request().value, Text("µ"));
}

TEST_F(Latin_1_Replies, A_Character_Outside_The_Set_Is_Refused_In_Both_Directions)
{
    const std::pair<const char*, const char*> cases[] = {{"€", "(Can't convert from unicode to ISO8859_1: 0x20ac)"},
                                                         {"\x7F", ": 0x7f)"},
                                                         {"\xC4\x80", ": 0x100)"},
                                                         {"\x80", "(bad conversion)"}};
    for (const auto& [text, detail] : cases) {
        EXPECT_EQ(Call(VibSendSetString, Label, text), 2002);
        EXPECT_THAT(Last_Status(), EndsWith(detail));
    }

    controller.Answer_Next(Text("\xA0\x9F", Type::Latin_1));
    EXPECT_EQ(Text_From(VibSendGetString, Label), "status 2009");
    EXPECT_THAT(Last_Status(), EndsWith("(Can't convert from ISO8859_1 to unicode: 0x9f)"));
    EXPECT_EQ(Only_Request().command_number, 2);
}

} // namespace
} // namespace vibrometer_test
