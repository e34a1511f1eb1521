/*
 * Routes packets from the client's thread to the buffers that the host's thread adds and removes.
 * The source map and the failure are shared between the two threads and guarded by one mutex. A
 * failure is kept for good: it reaches the buffers present at that moment, and later calls of
 * AddSource throw it.
 */
#include "vibrometer_io/acquisition/data_acquisition_listener.h"

#include <utility>

namespace Vibrometer::IO {

DataAcquisitionListener::DataAcquisitionListener(std::unique_ptr<IDataAcquisitionClient> client)
    : client_(std::move(client)), thread_(*client_)
{
    // The handlers must be in place before the thread starts to run the client.
    client_->Subscribe(std::bind_front(&DataAcquisitionListener::OnData, this),
                       std::bind_front(&DataAcquisitionListener::OnFailure, this));
    thread_.Start();
}

std::shared_ptr<AcquisitionBuffer> DataAcquisitionListener::AddSource(const std::wstring& address, uint32_t capacity,
                                                                      std::unique_ptr<IDeinterlacer> deinterlacer)
{
    // FindSource takes the mutex itself, so this has to come before the lock below.
    if (FindSource(address))
        throw CommunicationException(StatusCode::LogicError, "Listener for this IP address already opened.");
    auto buffer = std::make_shared<AcquisitionBuffer>(capacity, std::move(deinterlacer));

    const std::scoped_lock lock(mutex_);
    // Checked under the same lock as the insertion: a failure is either seen here or finds the new
    // buffer in the map.
    if (failure_)
        throw CommunicationException(*failure_);
    sources_.emplace(address, buffer);
    return buffer;
}

void DataAcquisitionListener::RemoveSource(const std::wstring& address)
{
    const std::scoped_lock lock(mutex_);
    if (const auto source = sources_.extract(address))
        source.mapped()->Stop();
}

bool DataAcquisitionListener::HasFailed() const
{
    const std::scoped_lock lock(mutex_);
    return failure_.has_value();
}

void DataAcquisitionListener::OnData(std::wstring_view source, std::span<const uint8_t> packet)
{
    // The shared pointer keeps the buffer alive if its source is removed while the packet is being
    // handled.
    if (const auto buffer = FindSource(source))
        buffer->ProcessPacket(packet);
}

void DataAcquisitionListener::OnFailure(const CommunicationException& failure)
{
    const std::scoped_lock lock(mutex_);
    failure_ = failure;
    for (const auto& [address, buffer] : sources_)
        buffer->FailForGood(failure);
}

std::shared_ptr<AcquisitionBuffer> DataAcquisitionListener::FindSource(std::wstring_view address) const
{
    const std::scoped_lock lock(mutex_);
    // The map's transparent comparison finds a view without building a string for each packet.
    const auto found = sources_.find(address);
    return found == sources_.end() ? nullptr : found->second;
}

} // namespace Vibrometer::IO
