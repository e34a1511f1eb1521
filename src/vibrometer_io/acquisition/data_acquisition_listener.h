#pragma once

#include "vibrometer_io/acquisition/acquisition_buffer.h"
#include "vibrometer_io/acquisition/data_acquisition_client.h"

#include <map>
#include <string>

namespace Vibrometer::IO {

/// Runs a client on a thread of its own, from construction to destruction, and hands each packet to the buffer of the
/// controller that sent it. Packets from anywhere else are ignored.
class DataAcquisitionListener {
public:
    explicit DataAcquisitionListener(std::unique_ptr<IDataAcquisitionClient> client);

    /// Throws when the address has a buffer already, or the client has failed.
    std::shared_ptr<AcquisitionBuffer> AddSource(const std::wstring& address, uint32_t capacity,
                                                 std::unique_ptr<IDeinterlacer> deinterlacer);

    /// Every source must be removed before the listener ends, or its thread might be waiting for room in a buffer.
    void RemoveSource(const std::wstring& address);

    bool HasFailed() const;

private:
    void OnData(std::wstring_view source, std::span<const uint8_t> packet);
    void OnFailure(const CommunicationException& failure);
    std::shared_ptr<AcquisitionBuffer> FindSource(std::wstring_view address) const;

    /// Never held while a buffer handles a packet: that can wait for the host, which may want to add or remove a
    /// source.
    mutable std::mutex mutex_;
    std::map<std::wstring, std::shared_ptr<AcquisitionBuffer>, std::less<>> sources_;
    std::optional<CommunicationException> failure_;

    std::unique_ptr<IDataAcquisitionClient> client_;
    ServiceThread thread_; ///< Last, so that it ends first.
};

} // namespace Vibrometer::IO
