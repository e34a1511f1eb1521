#include "vibrometer_io/acquisition/data_acquisition.h"

#include "vibrometer_io/acquisition/daq_interface.h"
#include "vibrometer_io/acquisition/data_acquisition_listener.h"
#include "vibrometer_io/acquisition/raze110_deinterlacer.h"
#include "vibrometer_io/acquisition/rev500_deinterlacer.h"
#include "vibrometer_io/acquisition/tcp_data_acquisition.h"
#include "vibrometer_io/acquisition/udp_data_acquisition.h"
#include "vibrometer_io/command/device_list.h"

#include <stdexcept>
#include <utility>

namespace Vibrometer::IO {
namespace {

std::shared_ptr<DataAcquisitionListener> CreateTcpListener(const std::wstring& address)
{
    // The client runs at time-critical priority, and must not spin while the controller is away.
    constexpr std::chrono::milliseconds ReconnectDelay{100};
    return std::make_shared<DataAcquisitionListener>(
        CreateTcpDataAcquisition(address, std::make_unique<DataAcquisitionPacketFormat>(), ReconnectDelay));
}

/// All controllers that stream over UDP send to one port, which stays bound while any of them has an acquisition.
std::shared_ptr<DataAcquisitionListener> GetSharedUdpListener()
{
    static std::mutex mutex;
    static std::weak_ptr<DataAcquisitionListener> shared;

    const std::scoped_lock lock(mutex);
    auto listener = shared.lock();
    if (!listener || listener->HasFailed()) {
        listener = std::make_shared<DataAcquisitionListener>(CreateUdpDataAcquisition());
        shared = listener;
    }
    return listener;
}

std::shared_ptr<DataAcquisitionListener> ChooseListener(Controller& controller, const std::wstring& address)
{
    if (address.empty())
        throw CommunicationException(StatusCode::LogicError, "Communication is not a network communication.");
    if (!DeviceList(controller).Contains(DaqInterface))
        throw CommunicationException(StatusCode::RuntimeError, "Device has no digital data acquisition interface.");

    const SupportedCommands commands = ReadSupportedCommands(controller, {DeviceType::Controller});
    return ContainsCommand(commands, DeviceCommand::DaqOverTcp) ? CreateTcpListener(address) : GetSharedUdpListener();
}

std::unique_ptr<IDeinterlacer> CreateDeinterlacer(Controller& controller)
{
    const DataAcquisitionProtocolType format = ReadDataFormat(controller);
    if (IsRev500Format(format))
        return std::make_unique<REV500Deinterlacer>(controller);
    if (format == DataAcquisitionProtocolType::RazE110)
        return std::make_unique<RAZE110Deinterlacer>(controller);
    throw std::runtime_error("No deinterlacer implemented for protocol type: " + DataFormatText(format));
}

} // namespace

DataAcquisition::DataAcquisition(std::shared_ptr<Controller> controller, uint32_t capacity)
    : controller_(std::move(controller)), address_(controller_->GetRemoteAddress()),
      listener_(ChooseListener(*controller_, address_)), mode_(*controller_, DaqInterface, DeviceCommand::DaqMode),
      buffer_(listener_->AddSource(address_, capacity, CreateDeinterlacer(*controller_)))
{
}

DataAcquisition::~DataAcquisition()
{
    listener_->RemoveSource(address_);
}

void DataAcquisition::Start()
{
    started_ = false;
    try {
        // An RAZ-E-110 takes up its layout when its stream is switched on, so a packet of the layout before could
        // still be on its way. Switching off moves the stream on to a new ID, which the reset then takes up.
        if (!switchedOff_ && buffer_->Deinterlacer().DataFormat() == DataAcquisitionProtocolType::RazE110) {
            mode_.SetCurrentItem(L"Off");
            switchedOff_ = true;
        }
        buffer_->Reset();
        switchedOff_ = false;
        mode_.SetCurrentItem(L"DAQ");
    } catch (...) {
        buffer_->Stop(); // The stream may be on, and no read could make room for its frames.
        throw;
    }
    started_ = true;
}

void DataAcquisition::Stop()
{
    buffer_->Stop();
    mode_.SetCurrentItem(L"Off");
    switchedOff_ = true;
    started_ = false;
}

void DataAcquisition::ReadData(uint32_t count, std::chrono::milliseconds timeout, MeasurementData& result)
{
    StartedBuffer().Read(count, timeout, result);
}

void DataAcquisition::ReadAvailableData(uint32_t maxCount, MeasurementData& result)
{
    StartedBuffer().ReadAvailable(maxCount, result);
}

void DataAcquisition::NextBlock()
{
    StartedBuffer().NextBlock();
}

AcquisitionBuffer& DataAcquisition::StartedBuffer() const
{
    if (!started_)
        throw CommunicationException(StatusCode::LogicError, "Acquisition not started.");
    return *buffer_;
}

} // namespace Vibrometer::IO
