// The tester side keeps its state in plain globals. Each group is declared together with a Load_State, so that
// every load starts from the initial values and every unload gives back whatever the variables hold.
#pragma once

#include <functional>

namespace qmb {

class Load_State {
public:
    /// Remembers the values that the variables have now. Declare it right after them, at namespace scope.
    template <typename... Variable>
    explicit Load_State(Variable&... variables)
        : restore_([&variables..., ... initial = variables] { ((variables = Variable(initial)), ...); })
    {
        first_ = this;
    }

    Load_State(const Load_State&) = delete;
    Load_State& operator=(const Load_State&) = delete;

    static void Restore_All()
    {
        for (const Load_State* state = first_; state != nullptr; state = state->next_)
            state->restore_();
    }

private:
    static inline const Load_State* first_ = nullptr;

    const Load_State* next_ = first_;
    std::function<void()> restore_;
};

} // namespace qmb
