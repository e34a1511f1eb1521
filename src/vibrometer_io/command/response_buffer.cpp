#include "vibrometer_io/command/response_buffer.h"

#include <algorithm>
#include <utility>

namespace Vibrometer::IO {
namespace {

uint16_t CircularDistance(uint16_t a, uint16_t b)
{
    return std::min(static_cast<uint16_t>(a - b), static_cast<uint16_t>(b - a));
}

} // namespace

void ResponseBuffer::Add(ResponseMessage response)
{
    std::erase_if(responses_, [&](const ResponseMessage& older) {
        const uint32_t distance = CircularDistance(older.commandNumber, response.commandNumber);
        return distance == 0 || distance >= limit_;
    });
    responses_.push_back(std::move(response));
}

std::optional<ResponseMessage> ResponseBuffer::Extract(uint16_t commandNumber)
{
    const auto found = std::ranges::find(responses_, commandNumber, &ResponseMessage::commandNumber);
    if (found == responses_.end())
        return std::nullopt;
    ResponseMessage response = std::move(*found);
    responses_.erase(found);
    return response;
}

} // namespace Vibrometer::IO
