#include "vibrometer/range_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace qmb {
namespace {

constexpr char Micro_Sign = '\xB5';
/// The micro sign, the low byte of a Greek mu, and the usual stand-in for both.
constexpr std::string_view Micro_Spellings = "\xB5\xBCu";

/// What the analog output gives at the end of a range.
double Full_Scale_Volts(bool tcp)
{
    return tcp ? 2.0 : 4.0;
}

/// A name in single bytes, the low one of each character, seen from the first letter that may be its unit.
class Name {
public:
    Name(std::wstring_view wide, std::string_view unit_letters)
        : text_(wide.begin(), wide.end()), unit_(std::min(text_.find_first_of(unit_letters), text_.size() - 1))
    {
    }

    /// The number at the start, or 0. The host's locale has no say in it.
    template <typename Number>
    [[nodiscard]] double Leading() const
    {
        Number number = 0;
        const size_t start = std::min(text_.find_first_not_of(" \t\n\v\f\r+"), text_.size());
        std::from_chars(text_.data() + start, text_.data() + text_.size(), number);
        return std::isfinite(number) ? static_cast<double>(number) : 0;
    }

    [[nodiscard]] char Before_Unit() const { return At(unit_ - 1); }
    [[nodiscard]] char Unit() const { return At(unit_); }
    [[nodiscard]] char After_Unit() const { return At(unit_ + 1); }

private:
    [[nodiscard]] char At(size_t position) const { return position < text_.size() ? text_[position] : '\0'; }

    std::string text_;
    size_t unit_; ///< The last character when there is no such letter.
};

double Micrometres(const Name& name, bool reads_nanometres)
{
    const double number = name.Leading<double>();
    if (reads_nanometres && name.Unit() == 'n')
        return number / 1e3;
    if (name.After_Unit() == 'm')
        return number * 1e3;
    return name.Before_Unit() == Micro_Sign ? number : 0;
}

double Millimetres_Per_Second(const Name& name)
{
    const double number = name.Leading<double>();
    if (name.After_Unit() == 'm')
        return number;
    if (name.After_Unit() != '/')
        return 0;
    if (Micro_Spellings.find(name.Before_Unit()) != std::string_view::npos)
        return number / 1e3;
    return name.Before_Unit() == 'n' ? number / 1e6 : number * 1e3;
}

} // namespace

double Displacement_Per_Volt(std::wstring_view name, bool tcp)
{
    return Micrometres(Name(name, tcp ? "mn" : "m"), tcp) / Full_Scale_Volts(tcp);
}

double Velocity_Per_Volt(std::wstring_view name, bool tcp)
{
    return Millimetres_Per_Second(Name(name, "m")) / Full_Scale_Volts(tcp);
}

double Bandwidth_Value(std::wstring_view name, bool tcp)
{
    const Name bandwidth(name, "M");
    if (!tcp)
        return bandwidth.Leading<int>();
    return bandwidth.Leading<double>() * (bandwidth.Unit() == 'M' ? 1e3 : 1);
}

} // namespace qmb
