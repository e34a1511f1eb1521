// What the library has learnt of the selected tester beyond its index: its family words and the caches that its
// selection fills. Each group is declared together with a Tester_State, so that a turn to another tester can put in
// their place what is known of that one, and put the selected tester's back afterwards (tester/tester_record.h).
#pragma once

#include <functional>
#include <vector>

namespace qmb {

class Tester_State {
public:
    /// What every group held when they were taken.
    using Values = std::vector<std::function<void()>>;

    /// Remembers the values that the variables have now as those of a tester the library knows nothing of. Declare it
    /// right after them, at namespace scope.
    template <typename... Variable>
    explicit Tester_State(Variable&... variables)
        : take_([&variables...] {
              return std::function<void()>(
                  [&variables..., ... held = variables] { ((variables = Variable(held)), ...); });
          }),
          forget_([&variables..., ... initial = variables] { ((variables = Variable(initial)), ...); })
    {
        first_ = this;
    }

    Tester_State(const Tester_State&) = delete;
    Tester_State& operator=(const Tester_State&) = delete;

    static Values Take_All()
    {
        Values values;
        for (const Tester_State* state = first_; state != nullptr; state = state->next_)
            values.push_back(state->take_());
        return values;
    }

    static void Put_Back(const Values& values)
    {
        for (const auto& put_back : values)
            put_back();
    }

    /// As for a tester that the library has not looked at yet.
    static void Forget_All()
    {
        for (const Tester_State* state = first_; state != nullptr; state = state->next_)
            state->forget_();
    }

private:
    static inline const Tester_State* first_ = nullptr;

    const Tester_State* next_ = first_;
    std::function<std::function<void()>()> take_;
    std::function<void()> forget_;
};

} // namespace qmb
