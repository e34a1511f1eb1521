#pragma once

#include "vibrometer_io/c_api/handle_registry.h"
#include "vibrometer_io/command/payload.h"

#include <cstdint>

namespace Vibrometer::IO {

/// What stands behind a payload handle: a whole number of elements of a type that the host can read.
class PayloadBlock {
public:
    /// Throws for any other payload.
    explicit PayloadBlock(Payload payload);

    const Payload& GetPayload() const { return payload_; }
    uint32_t ElementCount() const { return elementCount_; }

private:
    Payload payload_;
    uint32_t elementCount_;
};

HandleRegistry<PayloadBlock>& PayloadRegistry();

} // namespace Vibrometer::IO
