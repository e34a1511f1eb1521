// Making, reading and freeing payloads.
#include "Vib.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/payload_registry.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Vibrometer::IO;

namespace {

template <typename T>
int32_t CreatePayload(const T* elements, size_t count, PayloadType type = PayloadTypeOf<T>) noexcept
{
    if (elements == nullptr || count == 0 || count > std::numeric_limits<uint32_t>::max() / sizeof(T))
        return NoHandle;
    try {
        Payload payload{type, std::vector<uint8_t>(count * sizeof(T))};
        std::memcpy(payload.bytes.data(), elements, payload.bytes.size());
        return PayloadRegistry().Insert(std::move(payload));
    } catch (const std::exception&) {
        return NoHandle;
    }
}

/// capacity counts elements; it is negative for a text buffer without room for the terminator.
void ReadPayload(int32_t handle, PayloadType type, void* elements, int64_t capacity, uint32_t& count)
{
    count = 0;
    const PayloadBlock* block = PayloadRegistry().TryFind(handle);
    if (block == nullptr || elements == nullptr)
        throw CommunicationException(StatusCode::InvalidArgument);
    if (block->ElementCount() > capacity) {
        count = block->ElementCount();
        throw CommunicationException(StatusCode::RangeError, "The buffer size is to small for the received payload.");
    }
    if (block->GetPayload().type != type)
        throw CommunicationException(StatusCode::WrongPayloadType);
    std::ranges::copy(block->GetPayload().bytes, static_cast<uint8_t*>(elements));
    count = block->ElementCount();
}

template <typename T>
int32_t RunReadPayload(int32_t handle, T* elements, uint32_t* count, uint32_t capacity)
{
    uint32_t unwanted = 0;
    return RunApiCall([&] { ReadPayload(handle, PayloadTypeOf<T>, elements, capacity, count ? *count : unwanted); });
}

} // namespace

int32_t VIB_CALL VibCreatePayloadFromUInt8(const uint8_t* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromInt16(const int16_t* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromUInt16(const uint16_t* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromInt32(const int32_t* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromUInt32(const uint32_t* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromFloat(const float* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromDouble(const double* elements, uint32_t count)
{
    return CreatePayload(elements, count);
}

int32_t VIB_CALL VibCreatePayloadFromCStr(const char* text)
{
    return text == nullptr ? NoHandle : CreatePayload(text, std::strlen(text), PayloadType::Utf8String);
}

int32_t VIB_CALL VibGetUInt8FromPayload(int32_t payload, uint8_t* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetInt16FromPayload(int32_t payload, int16_t* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetUInt16FromPayload(int32_t payload, uint16_t* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetInt32FromPayload(int32_t payload, int32_t* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetUInt32FromPayload(int32_t payload, uint32_t* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetFloatFromPayload(int32_t payload, float* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetDoubleFromPayload(int32_t payload, double* elements, uint32_t* count, uint32_t capacity)
{
    return RunReadPayload(payload, elements, count, capacity);
}

int32_t VIB_CALL VibGetCStrFromPayload(int32_t payload, char* text, uint32_t size)
{
    if (text != nullptr && size > 0)
        text[0] = '\0';
    return RunApiCall([&] {
        uint32_t length = 0;
        ReadPayload(payload, PayloadType::Utf8String, text, int64_t{size} - 1, length);
        text[length] = '\0';
    });
}

void VIB_CALL VibFreePayload(int32_t payload)
{
    PayloadRegistry().Erase(payload);
}
