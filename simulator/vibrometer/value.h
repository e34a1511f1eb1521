// What a vibrometer controller's commands carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sim::vibrometer {

using Bytes = std::vector<uint8_t>;

enum class Type : uint8_t { None = 1, Latin_1, Int16, UInt16, Int32, UInt32, Float, Double, UInt8, Byte, Utf_8 = 12 };

struct Value {
    Type type = Type::None;
    Bytes bytes;

    bool operator==(const Value&) const = default;

    template <typename Element>
    static Value Of(Type type, const std::vector<Element>& elements)
    {
        const auto* first = reinterpret_cast<const uint8_t*>(elements.data());
        return {type, Bytes(first, first + elements.size() * sizeof(Element))};
    }

    template <typename Element>
    std::vector<Element> Elements() const
    {
        std::vector<Element> elements(bytes.size() / sizeof(Element));
        if (!elements.empty())
            std::memcpy(elements.data(), bytes.data(), elements.size() * sizeof(Element));
        return elements;
    }
};

inline Value Int16s(const std::vector<int16_t>& elements)
{
    return Value::Of(Type::Int16, elements);
}

inline Value Int16(int16_t value)
{
    return Int16s({value});
}

inline Value Int32(int32_t value)
{
    return Value::Of<int32_t>(Type::Int32, {value});
}

inline Value Float(float value)
{
    return Value::Of<float>(Type::Float, {value});
}

/// The bytes of the text as they are.
inline Value Text(std::string_view text, Type type = Type::Utf_8)
{
    return {type, Bytes(text.begin(), text.end())};
}

inline Value Error_Reply(int code)
{
    return Text("# " + std::to_string(code), Type::Latin_1);
}

/// One aspect of one command of one device.
struct Item {
    int device_type;
    int device_number;
    int command;
    int tag = 1;

    auto operator<=>(const Item&) const = default;
};

enum class Verb : uint8_t { Get_Value_List = 1, Get_Dev_Info, Get, Set };

struct Request {
    Verb verb;
    Item item;
    Value value;
    uint16_t command_number;
    uint16_t local_port; ///< As the request states it.
    Bytes packet;        ///< All of it; on a serial line, after decoding.
};

} // namespace sim::vibrometer
