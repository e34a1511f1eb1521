#include "vibrometer_io/c_api/payload_registry.h"

#include <stdexcept>
#include <utility>

namespace Vibrometer::IO {
namespace {

size_t PayloadElementSize(PayloadType type)
{
    using enum PayloadType;
    switch (type) {
    case None:
        return 0;
    case String:
    case UInt8:
    case Utf8String:
        return sizeof(uint8_t);
    case Int16:
    case UInt16:
        return sizeof(int16_t);
    case Int32:
    case UInt32:
        return sizeof(int32_t);
    case Float:
        return sizeof(float);
    case Double:
        return sizeof(double);
    default:
        throw std::invalid_argument("unknown payload type");
    }
}

uint32_t CountElements(const Payload& payload)
{
    const size_t elementSize = PayloadElementSize(payload.type);
    if (elementSize == 0 || payload.bytes.size() % elementSize != 0)
        throw CommunicationException(StatusCode::InvalidResponseFormat);
    return static_cast<uint32_t>(payload.bytes.size() / elementSize);
}

} // namespace

PayloadBlock::PayloadBlock(Payload payload) : payload_(std::move(payload)), elementCount_(CountElements(payload_)) {}

HandleRegistry<PayloadBlock>& PayloadRegistry()
{
    static HandleRegistry<PayloadBlock> registry;
    return registry;
}

} // namespace Vibrometer::IO
