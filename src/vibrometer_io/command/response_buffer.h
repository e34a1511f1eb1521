#pragma once

#include "vibrometer_io/command/message.h"

#include <optional>
#include <vector>

namespace Vibrometer::IO {

/// Where responses wait for the transaction with their command number.
class ResponseBuffer {
public:
    /// A response is dropped when one arrives whose number is this far from its own. Otherwise a late answer would be
    /// taken for the answer to another request once the numbers have wrapped.
    explicit ResponseBuffer(uint32_t limit) : limit_(limit) {}

    /// Replaces a response with the same number.
    void Add(ResponseMessage response);
    std::optional<ResponseMessage> Extract(uint16_t commandNumber);

private:
    std::vector<ResponseMessage> responses_;
    uint32_t limit_;
};

} // namespace Vibrometer::IO
