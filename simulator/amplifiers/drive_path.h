// Everything between a tester's own drive and the sample, as one part:
//
//     auto& path = tester.Fit<Drive_Path>();
//     path.Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
//     path.Add<HV_Interface>();
//     path.Feed(sequencer);
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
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
        if constexpr (requires { part.Live_Outputs(); })
            outputs_.emplace_back([&part] { return part.Live_Outputs(); });
        if constexpr (requires(const Event& event) { part.Identified_By(event); })
            identities_.emplace_back([&part](const Event& event) { return part.Identified_By(event); });
        return part;
    }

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

    /// What its parts have live.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const
    {
        std::vector<Live_Output> live;
        for (const auto& part : outputs_)
            std::ranges::move(part(), std::back_inserter(live));
        return live;
    }

    /// Whether the event is one by which a library finds one of its parts.
    [[nodiscard]] bool Identified_By(const Event& event) const
    {
        return std::ranges::any_of(identities_, [&](const auto& part) { return part(event); });
    }

private:
    Tester& tester_;
    std::vector<std::function<double()>> gains_;
    std::vector<const Route_Switch*> switches_;
    std::vector<std::function<std::vector<Live_Output>()>> outputs_;
    std::vector<std::function<bool(const Event&)>> identities_;
};

} // namespace sim
