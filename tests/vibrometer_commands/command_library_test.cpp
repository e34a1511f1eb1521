// What the library's other users rely on, and the limits that the C interface would take too long to reach.
#include "tests/vibrometer_commands/communication_test.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/command/base64.h"
#include "vibrometer_io/command/communication_exception.h"
#include "vibrometer_io/command/io_error.h"
#include "vibrometer_io/command/item_list.h"
#include "vibrometer_io/command/response_buffer.h"

#include <thread>

namespace vibrometer_test {
namespace {

namespace IO = Vibrometer::IO;
using testing::ThrowsMessage;

constexpr IO::DeviceAddress Velocity_Decoder{IO::DeviceType::VelocityDecoder};
constexpr IO::DeviceCommand Range{10};

TEST(Communication_Exception, Keeps_Its_Code_Whatever_The_Detail_Holds)
{
    const IO::CommunicationException localised(IO::StatusCode::SystemError, "connect: Zeit\xFC"
                                                                            "berschreitung \xC3");
    EXPECT_EQ(localised.GetCode(), IO::StatusCode::SystemError);
    EXPECT_STREQ(localised.what(), "System error. (connect: Zeit\uFFFDberschreitung \uFFFD)");

    const IO::CommunicationException half_a_pair(IO::StatusCode::LogicError, std::wstring(1, wchar_t{0xD800}));
    EXPECT_STREQ(half_a_pair.what(), "Logic error. (Communication exception conversion failed: bad conversion)");
}

TEST(Communication_Exception, A_Failure_Without_A_Code_Of_Its_Own_Is_Told_In_Utf_8_Too)
{
    // As a system that speaks German tells a timeout, in its own code page.
    class Localised final : public boost::system::error_category {
    public:
        const char* name() const noexcept override { return "localised"; }
        std::string message(int) const override
        {
            return "Zeit\xFC"
                   "berschreitung";
        }
    };
    const Localised category;

    EXPECT_STREQ(IO::IoError("write", {1460, category}).what(), "write: Zeit\uFFFDberschreitung");
    EXPECT_EQ(IO::RunApiCall([&] { throw IO::IoError("write", {1460, category}); }), VibStatusUnknownSoftwareError);
    EXPECT_EQ(Last_Status(), "write: Zeit\uFFFDberschreitung");
}

TEST(Text_Encoding, Is_Exact_For_Either_Width_Of_Wchar_t)
{
    EXPECT_EQ(IO::FromUtf8("aé€\U0001F600"), L"aé€\U0001F600");
    EXPECT_EQ(IO::ToUtf8(L"aé€\U0001F600"), "aé€\U0001F600");
    for (const char* malformed : {"\x80", "a\xC3", "\xC0\xAF", "\xED\xA0\x80"})
        EXPECT_THROW(IO::FromUtf8(malformed), std::range_error);
}

TEST(Base64, Pads_When_Encoding_And_Does_Not_Need_It_To_Decode)
{
    const std::pair<Bytes, std::string> cases[] = {{{}, ""},
                                                   {{'a'}, "YQ=="},
                                                   {{'a', 'b'}, "YWI="},
                                                   {{'a', 'b', 'c'}, "YWJj"},
                                                   {{0xFB, 0xFF, 0xBF, 0}, "+/+/AA=="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(IO::Base64Encode(bytes), text);
        EXPECT_EQ(IO::Base64Decode(text), bytes);
        EXPECT_EQ(IO::Base64Decode(text.substr(0, text.find('='))), bytes);
    }
    EXPECT_THAT(IO::Base64Decode("===="), IsEmpty());
    EXPECT_ANY_THROW(IO::Base64Decode("YW\xE9j"));
}

TEST(Request_Packet, Becomes_Large_When_Its_Length_Outgrows_16_Bits)
{
    const auto start_of = [](size_t payload_size) {
        Bytes packet = IO::BuildRequestPacket(0x01020304, {.type = IO::CommandType::Set,
                                                           .device = Velocity_Decoder,
                                                           .command = Range,
                                                           .payload = {IO::PayloadType::UInt8, Bytes(payload_size)},
                                                           .commandNumber = 0xABCD});
        packet.resize(20);
        return packet;
    };
    // clang-format off
    EXPECT_EQ(start_of(65521), (Bytes{1,  4, 3, 2, 1,  0, 0, 0, 0, 0,  13, 0, 1, 0,  0xFF, 0xFF,  0xCD, 0xAB,  0, 0}));
    EXPECT_EQ(start_of(65522), (Bytes{5,  4, 3, 2, 1,  0, 0, 0, 0, 0,  16, 0, 1, 0,  2, 0, 1, 0,  0xCD, 0xAB}));
    // clang-format on
}

TEST(Response_Buffer, Drops_What_Is_Far_From_The_Newest_Number_Either_Way_Round)
{
    for (const auto [older, kept] : {std::array{1004, 1}, {1005, 0}, {64542, 1}, {64541, 0}}) {
        IO::ResponseBuffer buffer(1000);
        buffer.Add({static_cast<uint16_t>(older)});
        buffer.Add({5});
        EXPECT_EQ(buffer.Extract(static_cast<uint16_t>(older)).has_value(), kept == 1) << older;
    }

    IO::ResponseBuffer buffer(1000);
    buffer.Add({5, {IO::PayloadType::Int16}});
    buffer.Add({5, {IO::PayloadType::Float}});
    EXPECT_EQ(buffer.Extract(5).value().payload.type, IO::PayloadType::Float);
    EXPECT_FALSE(buffer.Extract(5));
}

class Typed_Access : public Communication_Test {
protected:
    IO::Controller link = IO::Controller::OpenTcp(L"127.0.0.1", 20.0F);
};

TEST_F(Typed_Access, Misuse_Is_Refused_Without_Sending)
{
    IO::ItemList ranges(link, Velocity_Decoder, Range);
    controller.Take_Requests();
    EXPECT_THAT([&] { ranges.SetCurrentItem(L"1 M/s"); },
                ThrowsMessage<std::logic_error>("Invalid item for item list: \"1 M/s\" (Cmd: 10)"));

    const IO::Controller successor = std::move(link);
    EXPECT_THAT([&] { ranges.SetCurrentIndex(1); },
                ThrowsMessage<std::logic_error>("Could not send command. No communication has been opened."));
    EXPECT_THAT(controller.Take_Requests(), IsEmpty());
}

TEST_F(Typed_Access, Threads_Take_Turns_On_One_Connection)
{
    const auto ask = [&](IO::DeviceCommand command, const std::string& expected) {
        for (int k = 0; k < 100; ++k)
            EXPECT_EQ(link.GetValueList<std::string>(Velocity_Decoder, command), expected);
    };
    const std::jthread other(ask, Range, "1 m/s,100 mm/s,10 mm/s");
    ask(IO::DeviceCommand{18}, "1.5 MHz,100 kHz,20 kHz");
}

} // namespace
} // namespace vibrometer_test
