#include "vibrometer_io/command/item_list.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Vibrometer::IO {
namespace {

/// Every comma ends a name, an empty one too. What follows the last comma is a name unless it is empty.
std::vector<std::wstring> SplitNames(std::wstring_view text)
{
    std::vector<std::wstring> names;
    for (size_t start = 0; start < text.size(); start += names.back().size() + 1)
        names.emplace_back(text.substr(start, text.find(L',', start) - start));
    return names;
}

} // namespace

ItemList::ItemList(Controller& controller, DeviceAddress device, DeviceCommand command)
    : controller_(&controller), device_(device), command_(command),
      names_(SplitNames(controller.GetValueList<std::wstring>(device, command)))
{
}

std::vector<std::wstring> ItemList::GetAvailableItems() const
{
    std::vector<std::wstring> available;
    for (const int16_t index : controller_->GetDevInfo<std::vector<int16_t>>(device_, command_))
        available.push_back(NameAt(index));
    return available;
}

bool ItemList::IsItemAvailable(const std::wstring& name) const
{
    return std::ranges::count(GetAvailableItems(), name) > 0;
}

int16_t ItemList::GetCurrentIndex() const
{
    return controller_->Get<int16_t>(device_, command_);
}

void ItemList::SetCurrentIndex(int16_t index)
{
    controller_->Set(device_, command_, index);
}

std::wstring ItemList::GetCurrentItem() const
{
    return NameAt(GetCurrentIndex());
}

void ItemList::SetCurrentItem(const std::wstring& name)
{
    const auto found = std::ranges::find(names_, name);
    if (found == names_.end())
        throw std::logic_error("Invalid item for item list: \"" + ToUtf8(name) + "\" (Cmd: " + ToString(command_) +
                               ")");
    SetCurrentIndex(boost::numeric_cast<int16_t>(found - names_.begin()));
}

const std::wstring& ItemList::NameAt(int16_t index) const
{
    if (index < 0 || std::cmp_greater_equal(index, names_.size()))
        throw std::out_of_range("invalid vector<T> subscript");
    return names_[static_cast<size_t>(index)];
}

} // namespace Vibrometer::IO
