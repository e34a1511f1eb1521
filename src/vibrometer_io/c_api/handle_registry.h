#pragma once

#include "vibrometer_io/command/communication_exception.h"

#include <cstdint>
#include <map>
#include <utility>

namespace Vibrometer::IO {

/// What the host is given where no entry could be made. Handles count from 1, so it is never a handle.
inline constexpr int32_t NoHandle = 0;

/// What the host holds under integer handles. An entry stays at its address until it is erased. There is no lock:
/// the host makes one call at a time.
template <typename Entry>
class HandleRegistry {
public:
    /// Constructs an entry under the smallest free handle.
    template <typename... Arguments>
    int32_t Insert(Arguments&&... arguments)
    {
        int32_t handle = NoHandle + 1;
        for (auto used = entries_.begin(); used != entries_.end() && used->first == handle; ++used)
            ++handle;
        entries_.try_emplace(handle, std::forward<Arguments>(arguments)...);
        return handle;
    }

    Entry* TryFind(int32_t handle)
    {
        const auto found = entries_.find(handle);
        return found == entries_.end() ? nullptr : &found->second;
    }

    Entry& Find(int32_t handle)
    {
        if (Entry* entry = TryFind(handle))
            return *entry;
        throw CommunicationException(StatusCode::InvalidArgument, "Invalid handle.");
    }

    /// An unknown handle is ignored.
    void Erase(int32_t handle) { entries_.erase(handle); }

private:
    std::map<int32_t, Entry> entries_;
};

} // namespace Vibrometer::IO
