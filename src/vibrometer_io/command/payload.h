// The data of a command, and its conversion to and from typed values.
#pragma once

#include "vibrometer_io/command/binary_reader.h"
#include "vibrometer_io/command/binary_writer.h"
#include "vibrometer_io/command/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vibrometer::IO {

enum class PayloadType : uint8_t {
    None = 1,
    String = 2, ///< ISO-8859-1. Only the command processor sees it.
    Int16 = 3,
    UInt16 = 4,
    Int32 = 5,
    UInt32 = 6,
    Float = 7,
    Double = 8,
    UInt8 = 9,
    Byte = 10,
    Utf8String = 12,
};

/// Whole elements back to back. A text has no terminator.
struct Payload {
    PayloadType type = PayloadType::None;
    std::vector<uint8_t> bytes;
};

constexpr bool IsString(PayloadType type)
{
    return type == PayloadType::String || type == PayloadType::Utf8String;
}

/// The first bytes in hexadecimal, for the detail of a failure.
std::string DumpPayload(std::span<const uint8_t> bytes);

/// The payload type in which a value travels; None for a type that cannot.
template <typename T>
inline constexpr PayloadType PayloadTypeOf = PayloadType::None;
// clang-format off
template <> inline constexpr PayloadType PayloadTypeOf<int16_t> = PayloadType::Int16;
template <> inline constexpr PayloadType PayloadTypeOf<uint16_t> = PayloadType::UInt16;
template <> inline constexpr PayloadType PayloadTypeOf<int32_t> = PayloadType::Int32;
template <> inline constexpr PayloadType PayloadTypeOf<uint32_t> = PayloadType::UInt32;
template <> inline constexpr PayloadType PayloadTypeOf<float> = PayloadType::Float;
template <> inline constexpr PayloadType PayloadTypeOf<double> = PayloadType::Double;
template <> inline constexpr PayloadType PayloadTypeOf<uint8_t> = PayloadType::UInt8;
template <> inline constexpr PayloadType PayloadTypeOf<std::string> = PayloadType::Utf8String;
template <> inline constexpr PayloadType PayloadTypeOf<std::wstring> = PayloadType::Utf8String;
// clang-format on
template <typename T>
inline constexpr PayloadType PayloadTypeOf<std::vector<T>> = PayloadTypeOf<T>;

/// A number, a vector of numbers or a text.
template <typename T>
concept PayloadValue = (PayloadTypeOf<T> != PayloadType::None);

template <PayloadValue T>
Payload ToPayload(const T& value)
{
    if constexpr (std::is_same_v<T, std::wstring>) {
        return ToPayload(ToUtf8(value));
    } else {
        Payload payload{.type = PayloadTypeOf<T>};
        BinaryWriter writer(payload.bytes);
        if constexpr (std::is_arithmetic_v<T>)
            writer.Write(value);
        else
            writer.WriteAll(std::span(value));
        return payload;
    }
}

/// The bytes must hold the value exactly: too few throw std::out_of_range, too many std::runtime_error.
template <PayloadValue T>
T FromPayload(std::span<const uint8_t> bytes)
{
    if constexpr (std::is_same_v<T, std::wstring>) {
        return FromUtf8(AsText(bytes));
    } else {
        BinaryReader reader(bytes);
        T value;
        if constexpr (std::is_arithmetic_v<T>) {
            value = reader.Read<T>();
        } else {
            using Element = typename T::value_type;
            value.resize(bytes.size() / sizeof(Element));
            std::ranges::generate(value, [&] { return reader.Read<Element>(); });
        }
        if (reader.Remaining() != 0)
            throw std::runtime_error("The received payload has a larger size than expected.");
        return value;
    }
}

} // namespace Vibrometer::IO
