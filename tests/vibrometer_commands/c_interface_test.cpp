// Handles, arguments, payloads and the last status.
#include "tests/vibrometer_commands/communication_test.h"
#include "vibrometer_io/c_api/api_call.h"

#include <limits>

namespace vibrometer_test {
namespace {

const std::string Invalid_Argument = "Invalid argument: A function was called with an invalid argument.";

using C_Interface = Communication_Test;

TEST_F(C_Interface, Pointers_Are_Checked_Before_The_Handle)
{
    bool flag = true;
    int16_t half = 0;
    int32_t made = 5;
    const std::function<int32_t()> calls[] = {[&] { return VibOpenSerialCommunication(nullptr, "COM7", 9600, 1); },
                                              [&] { return VibOpenTcpEthernetCommunication(&made, nullptr, 1); },
                                              [&] { return VibHasDevice(handle, 1, 0, nullptr); },
                                              [&] { return Call(VibHasCommand, Counter, nullptr); },
                                              [&] { return Call(VibSendGetFloat, Counter, nullptr); },
                                              [&] { return Call(VibSendGetString, Counter, nullptr, 8U); },
                                              [&] { return Call(VibSendGetDevInfoRange, Counter, nullptr, &half); },
                                              [&] { return Call(VibSendGetDevInfoRange, Counter, &half, nullptr); },
                                              [&] { return Call(VibSendSetString, Counter, nullptr); },
                                              [&] { return Call(VibSendGet, Counter, nullptr); },
                                              [&] { return Call(VibItemListGetAllItems, Counter, nullptr, 8U); },
                                              [&] { return Call(VibItemListIsItemAvailable, Counter, "Off", nullptr); },
                                              [&] { return Call(VibItemListIsItemAvailable, Counter, nullptr, &flag); },
                                              [&] { return Call(VibItemListSetCurrentItem, Counter, nullptr); }};
    for (const auto& call : calls) {
        EXPECT_EQ(call(), VibStatusInvalidArgument) << &call - calls;
        EXPECT_EQ(Last_Status(), Invalid_Argument + " (Argument may not be null.)") << &call - calls;
    }
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(flag);
}

TEST_F(C_Interface, Communications_Are_Independent_And_A_Closed_One_Is_Unknown)
{
    int32_t other = 0;
    bool supported = false;
    Open(Transport::Tcp);
    ASSERT_EQ(VibOpenUdpEthernetCommunication(&other, "127.0.0.1", Patient_Ms), 0);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(Call(VibHasCommand, Counter, &supported), 0);
    EXPECT_TRUE(supported);
    controller.Remove(Counter);
    EXPECT_EQ(VibHasCommand(other, 7, 0, Counter.command, &supported), 0);
    EXPECT_FALSE(supported);

    std::string address = "??????";
    VibDeviceIPAddress(other, address.data(), 0);
    VibDeviceIPAddress(other, nullptr, 4);
    VibDeviceIPAddress(other, address.data(), 4);
    EXPECT_EQ(address, std::string("127\0??", 6));

    VibCloseCommunication(other);
    EXPECT_EQ(VibSendSetInt16(other, 2, 0, 64, 1), VibStatusInvalidArgument);
    VibCloseCommunication(other);
    VibDeviceIPAddress(other, address.data(), 6);
    EXPECT_EQ(address, std::string("\00027\0??", 6));
    EXPECT_EQ(Last_Status(), Invalid_Argument + " (Invalid handle.)");
    EXPECT_EQ(Call(VibSendSet, Counter, 1), VibStatusInvalidArgument);
    EXPECT_EQ(VibSendSetInt16(handle, 2, 0, 64, 1), 0);
}

TEST(Last_Status_Text, No_Exception_Reaches_The_Host)
{
    using Vibrometer::IO::RunApiCall;
    EXPECT_EQ(RunApiCall([] { throw std::bad_alloc(); }), VibStatusBadAlloc);
    EXPECT_EQ(RunApiCall([] { throw 7; }), VibStatusUnknownSoftwareError);
    EXPECT_NE(Last_Status(), "Success");

    EXPECT_EQ(RunApiCall([] {}), 0);
    std::string text = "??????";
    VibLastCommunicationStatus(nullptr, 4);
    VibLastCommunicationStatus(text.data(), 0);
    VibLastCommunicationStatus(text.data(), 4);
    EXPECT_EQ(text, std::string("Suc\0??", 6));
}

TEST_F(C_Interface, Each_Element_Type_Has_Its_Code_And_Width)
{
    Open(Transport::Tcp);
    const auto check = [&]<typename T>(int32_t (*create)(const T*, uint32_t), auto read, uint8_t code) {
        const std::vector<T> elements{std::numeric_limits<T>::lowest(), 1, std::numeric_limits<T>::max()};
        const Value on_the_wire = Value::Of(Type{code}, elements);
        controller.Define(Counter, {on_the_wire.type});
        int32_t payload = create(elements.data(), 3);
        EXPECT_EQ(Call(VibSendSet, Counter, payload), 0) << int{code};
        EXPECT_EQ(controller.Current(Counter), on_the_wire);
        VibFreePayload(payload);

        std::vector<T> received(3);
        uint32_t count = 0;
        EXPECT_EQ(Call(VibSendGet, Counter, &payload), 0);
        EXPECT_EQ(read(payload, received.data(), &count, 3), 0) << int{code};
        EXPECT_EQ(count, 3U);
        EXPECT_EQ(received, elements);
        VibFreePayload(payload);
    };
    check(VibCreatePayloadFromUInt8, VibGetUInt8FromPayload, 9);
    check(VibCreatePayloadFromInt16, VibGetInt16FromPayload, 3);
    check(VibCreatePayloadFromUInt16, VibGetUInt16FromPayload, 4);
    check(VibCreatePayloadFromInt32, VibGetInt32FromPayload, 5);
    check(VibCreatePayloadFromUInt32, VibGetUInt32FromPayload, 6);
    check(VibCreatePayloadFromFloat, VibGetFloatFromPayload, 7);
    check(VibCreatePayloadFromDouble, VibGetDoubleFromPayload, 8);
}

TEST(Payloads, Take_The_Smallest_Free_Handle)
{
    const auto create = [] { return VibCreatePayloadFromCStr("x"); };
    EXPECT_THAT((std::array{create(), create(), create()}), ElementsAre(1, 2, 3));
    VibFreePayload(2);
    VibFreePayload(2);
    EXPECT_THAT((std::array{create(), create()}), ElementsAre(2, 4));
    for (const int32_t payload : {1, 2, 3, 4})
        VibFreePayload(payload);
}

TEST(Payloads, Are_Not_Made_From_Nothing_Or_From_A_Count_That_Overflows)
{
    const double element = 1;
    EXPECT_EQ(VibCreatePayloadFromDouble(nullptr, 1), 0);
    EXPECT_EQ(VibCreatePayloadFromDouble(&element, 0), 0);
    EXPECT_EQ(VibCreatePayloadFromDouble(&element, 0x20000001), 0);
    EXPECT_EQ(VibCreatePayloadFromCStr(nullptr), 0);
    EXPECT_EQ(VibCreatePayloadFromCStr(""), 0);
}

TEST(Payloads, Are_Checked_For_Size_Before_Type)
{
    const int16_t elements[] = {1, 2, 3};
    const int32_t payload = VibCreatePayloadFromInt16(elements, 3);
    int32_t words[3] = {};
    uint32_t count = 9;

    EXPECT_EQ(VibGetInt32FromPayload(payload, words, &count, 2), VibStatusRangeError);
    EXPECT_EQ(Last_Status(), "Range error. (The buffer size is to small for the received payload.)");
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(VibGetInt32FromPayload(payload, words, &count, 3), VibStatusWrongPayloadType);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(VibGetInt16FromPayload(payload, nullptr, &count, 3), VibStatusInvalidArgument);
    VibFreePayload(payload);
    EXPECT_EQ(VibGetInt32FromPayload(payload, words, nullptr, 3), VibStatusInvalidArgument);
    EXPECT_EQ(Last_Status(), Invalid_Argument);
    EXPECT_THAT(words, ElementsAre(0, 0, 0));
}

TEST(Payloads, A_Text_Needs_Room_For_Its_Terminator)
{
    const int32_t payload = VibCreatePayloadFromCStr("DAQ");
    std::string text = "?????";
    EXPECT_EQ(VibGetCStrFromPayload(payload, text.data(), 0), VibStatusRangeError);
    EXPECT_EQ(text, "?????");
    EXPECT_EQ(VibGetCStrFromPayload(payload, text.data(), 3), VibStatusRangeError);
    EXPECT_EQ(text, std::string("\0????", 5));
    EXPECT_EQ(VibGetCStrFromPayload(payload, text.data(), 4), 0);
    EXPECT_EQ(text, std::string("DAQ\0?", 5));
    VibFreePayload(payload);
}

} // namespace
} // namespace vibrometer_test
