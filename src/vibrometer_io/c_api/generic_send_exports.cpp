// Commands of any type, whose data travel in payload handles.
#include "Vib.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/command_target.h"
#include "vibrometer_io/c_api/payload_registry.h"
#include "vibrometer_io/command/command_processor.h"

using namespace Vibrometer::IO;

namespace {

constexpr auto DefaultTag = static_cast<int32_t>(MiscellaneousTag::Value);

int32_t RunSendGet(CommandType type, const CommandTarget& target, int32_t tag, int32_t* payload)
{
    return RunApiCall([&] {
        CheckNotNull(payload);
        *payload = 0;
        CommandProcessor& processor = target.GetController().GetProcessor();
        Payload answer = processor.Transact(type, target.device, target.command, static_cast<MiscellaneousTag>(tag));
        if (answer.type == PayloadType::Utf8String)
            answer.bytes.push_back('\0');
        *payload = PayloadRegistry().Insert(std::move(answer));
    });
}

int32_t RunSendSet(const CommandTarget& target, int32_t tag, int32_t payload)
{
    return RunApiCall([&] {
        const Payload& value = PayloadRegistry().Find(payload).GetPayload();
        CommandProcessor& processor = target.GetController().GetProcessor();
        processor.TransactSet(target.device, target.command, static_cast<MiscellaneousTag>(tag), value);
    });
}

} // namespace

int32_t VIB_CALL VibSendGet(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                            int32_t* payload)
{
    return RunSendGet(CommandType::Get, {communication, deviceType, deviceNumber, command}, DefaultTag, payload);
}

int32_t VIB_CALL VibSendGetWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t tag, int32_t* payload)
{
    return RunSendGet(CommandType::Get, {communication, deviceType, deviceNumber, command}, tag, payload);
}

int32_t VIB_CALL VibSendGetDevInfo(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t* payload)
{
    return RunSendGet(CommandType::GetDevInfo, {communication, deviceType, deviceNumber, command}, DefaultTag, payload);
}

int32_t VIB_CALL VibSendGetDevInfoWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                          int32_t command, int32_t tag, int32_t* payload)
{
    return RunSendGet(CommandType::GetDevInfo, {communication, deviceType, deviceNumber, command}, tag, payload);
}

int32_t VIB_CALL VibSendGetValueList(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                     int32_t* payload)
{
    return RunSendGet(CommandType::GetValueList, {communication, deviceType, deviceNumber, command}, DefaultTag,
                      payload);
}

int32_t VIB_CALL VibSendGetValueListWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                            int32_t command, int32_t tag, int32_t* payload)
{
    return RunSendGet(CommandType::GetValueList, {communication, deviceType, deviceNumber, command}, tag, payload);
}

int32_t VIB_CALL VibSendSet(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                            int32_t payload)
{
    return RunSendSet({communication, deviceType, deviceNumber, command}, DefaultTag, payload);
}

int32_t VIB_CALL VibSendSetWithTag(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                   int32_t tag, int32_t payload)
{
    return RunSendSet({communication, deviceType, deviceNumber, command}, tag, payload);
}
