// Everything between a tester's own drive and the sample, as one part:
//
//     auto& path = tester.Fit<Drive_Path>();
//     path.Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
//     path.Add<HV_Interface>();
//     path.Feed(sequencer);
#pragma once

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "simulator/amplifiers/external_boards.h"
#include "simulator/amplifiers/internal_amplifiers.h"
#include "simulator/core/outputs.h"
#include "simulator/tester/sequencer.h"

namespace sim {

class Drive_Path {
public:
    /// It starts without any amplifier.
    explicit Drive_Path(Tester& tester) : tester_(tester) { Remove_Internal_Amplifier(tester); }

    /// Fits an internal amplifier, a board, an interface or the external 200 V amplifier.
    template <typename Part, typename... Arguments>
    Part& Add(Arguments&&... arguments)
    {
        Part& part = tester_.Fit<Part>(std::forward<Arguments>(arguments)...);
        gains_.emplace_back([&part] { return part.Gain(); });
        if constexpr (std::is_base_of_v<Route_Switch, Part>)
            switches_.push_back(&part);
        if constexpr (requires { part.Live_Outputs(); }) {
            Watched_Part watched{.live = [&part] { return part.Live_Outputs(); }};
            if constexpr (requires(const Event& event) { part.Identified_By(event); })
                watched.identified_by = [&part](const Event& event) { return part.Identified_By(event); };
            if constexpr (requires { part.Link(); })
                watched.over_bus = part.Link() == Board_Link::Bus;
            watched_.push_back(std::move(watched));
        }
        return part;
    }

    /// A part with outputs, as a library reaches it.
    struct Watched_Part {
        std::function<std::vector<Live_Output>()> live;
        /// The events by which a library finds the part, and without which it is to leave it be; none for a part that
        /// it need not find.
        std::function<bool(const Event&)> identified_by = nullptr;
        /// Through the tester's I2C tunnel, rather than by its older amplifier port.
        bool over_bus = true;
    };

    /// Each part on its own: one whose identity a library cannot read leaves the others within its reach.
    [[nodiscard]] const std::vector<Watched_Part>& Watched_Parts() const { return watched_; }

    /// From now on the sequencer's sample sees its drive times Gain().
    void Feed(Sequencer& sequencer) const
    {
        sequencer.amplifier = [this](double volts) { return volts * Gain(); };
    }

    [[nodiscard]] double Gain() const
    {
        double gain = 1;
        for (const auto& stage : gains_)
            gain *= stage();
        return gain;
    }

    /// Some external route connects its amplifier to the sample.
    [[nodiscard]] bool Route_Is_Live() const
    {
        return std::ranges::any_of(switches_, [](const Route_Switch* board) { return board->Live_Route() != 0; });
    }

    [[nodiscard]] bool Has_Route_Switch() const { return !switches_.empty(); }

private:
    Tester& tester_;
    std::vector<std::function<double()>> gains_;
    std::vector<const Route_Switch*> switches_;
    std::vector<Watched_Part> watched_;
};

} // namespace sim
