// A simulated controller and a host that reads its velocity.
#pragma once

#include "Vib.h"
#include "bench/support/target.h"
#include "simulator/vibrometer/streaming_controller.h"

#include <algorithm>

namespace bench {

using namespace sim::vibrometer;

/// What tells the two controllers' streams apart. Their packets are about the same size.
struct REV_500 {
    using Sample = int16_t;
    static constexpr int16_t Format = 5;
    static constexpr uint32_t Frame_Size = 4;
    static constexpr uint32_t Samples_Per_Frame = 1;
    static constexpr uint32_t Frames_Per_Packet = REV_500_Frames_Per_Packet;
    static constexpr auto Get = VibGetInt16Data;
    static Sample Signal(uint64_t sample) { return Signal_16(sample); }
};

struct RAZ_E_110 {
    using Sample = int32_t;
    static constexpr int16_t Format = 4;
    static constexpr uint32_t Frame_Size = 18;
    static constexpr uint32_t Samples_Per_Frame = 4;
    static constexpr uint32_t Frames_Per_Packet = 80;
    static constexpr auto Get = VibGetInt32Data;
    static Sample Signal(uint64_t sample) { return Signal_24(Velocity, sample); }
};

template <typename Model>
class Session {
public:
    using Samples = std::span<typename Model::Sample>;

    Session(Transport transport, uint32_t capacity, const std::string& address = "127.0.0.2")
        : device(Model::Format, transport, address)
    {
        Expect(VibOpenTcpEthernetCommunication(&communication_, address.c_str(), Patience_Ms) == 0 &&
                   VibOpenDataAcquisition(&acquisition_, communication_, capacity) == 0,
               "the acquisition opens");
        Start();
    }

    ~Session()
    {
        VibCloseDataAcquisition(acquisition_);
        VibCloseCommunication(communication_);
    }

    void Start() { Expect(VibStartDataAcquisition(acquisition_) == 0, "the acquisition starts"); }

    /// The controller's next packets, back to back, made ahead so that making them is not measured.
    Bytes Record(uint32_t packet_count)
    {
        Bytes stream;
        for (uint32_t k = 0; k < packet_count; ++k) {
            const Bytes packet = device.Next_Packet(Model::Frames_Per_Packet).Encode();
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        return stream;
    }

    bool Extract(Samples samples) { return Model::Get(acquisition_, Velocity, 0, samples.data(), samples.size()) == 0; }

    /// Fills the array with one read. That waits for the frames first, or it would sleep at the controller's pace.
    bool Read_Whole(Samples array)
    {
        const uint32_t frames = array.size() / Model::Samples_Per_Frame;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience_Ms);
        for (uint32_t there = 0; there < frames && std::chrono::steady_clock::now() < deadline;)
            VibAvailableSamples(acquisition_, &there);
        return VibReadData(acquisition_, frames, 0) == 0 && Extract(array);
    }

    /// Fills the front of `room` with what has arrived, and returns that part.
    Samples Take_Available(Samples room)
    {
        uint32_t frames = 0;
        failed_ |= VibReadAvailableData(acquisition_, room.size() / Model::Samples_Per_Frame, &frames) != 0;
        const Samples samples = room.first(frames * Model::Samples_Per_Frame);
        failed_ |= !Extract(samples);
        return samples;
    }

    /// Fills the array piece by piece as the frames arrive.
    void Take_All(Samples array, uint32_t frames_per_read)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Patience_Ms);
        while (!array.empty() && !failed_) {
            const size_t room = std::min<size_t>(array.size(), frames_per_read * Model::Samples_Per_Frame);
            const size_t taken = Take_Available(array.first(room)).size();
            array = array.subspan(taken);
            if (taken < room)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            failed_ |= std::chrono::steady_clock::now() > deadline;
        }
    }

    /// Whether these are the samples sent, from the given one on, and no read has failed.
    bool Is_Signal(Samples samples, uint64_t first = 0) const
    {
        return !failed_ && std::ranges::all_of(samples, [&](auto sample) { return sample == Model::Signal(first++); });
    }

    Streaming_Controller device;

private:
    static constexpr int32_t Patience_Ms = 20'000;

    int32_t communication_ = 0;
    int32_t acquisition_ = 0;
    bool failed_ = false;
};

} // namespace bench
