#pragma once

#include "vibrometer_io/command/controller.h"

#include <string>
#include <vector>

namespace Vibrometer::IO {

/// A setting whose value is one of a list of named items. The names are read once; everything else is asked of the
/// controller each time. The Controller must outlive the list.
class ItemList {
public:
    ItemList(Controller& controller, DeviceAddress device, DeviceCommand command);

    const std::vector<std::wstring>& GetAllItems() const { return names_; }
    /// The items that can be selected now, in the order in which the controller gives them.
    std::vector<std::wstring> GetAvailableItems() const;
    bool IsItemAvailable(const std::wstring& name) const;

    /// Indices count among all items.
    int16_t GetCurrentIndex() const;
    void SetCurrentIndex(int16_t index);

    std::wstring GetCurrentItem() const;
    /// Throws std::logic_error, and sends nothing, unless an item has exactly this name.
    void SetCurrentItem(const std::wstring& name);

private:
    const std::wstring& NameAt(int16_t index) const;

    Controller* controller_;
    DeviceAddress device_;
    DeviceCommand command_;
    std::vector<std::wstring> names_;
};

} // namespace Vibrometer::IO
