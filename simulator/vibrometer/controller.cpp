/*
 * Plays a controller's firmware as a table of values keyed by item and verb. Each packet from the
 * Command_Server is parsed, recorded, answered from the table and returned as pieces to send. A
 * test can queue a forced answer or a special delivery, each used up by one request. Requests
 * arrive on the server's thread while the public methods run on others, so mutex_ guards the
 * table, the queues and the watchers.
 */
#include "simulator/vibrometer/controller.h"

#include "simulator/vibrometer/command_server.h"
#include "simulator/vibrometer/wire.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

namespace sim::vibrometer {
namespace {

constexpr Item Name{1, 0, 6};
constexpr Item Device_List{1, 0, 32};
constexpr int Supported_Commands = 34;

enum Firmware_Error {
    Wrong_Command_Type = 2,
    Wrong_Device_Number = 4,
    Wrong_Attribute = 5,
    Wrong_Payload_Type = 6,
    Wrong_Payload_Data = 7,
    Wrong_Extra_Tag = 10,
    Not_Installed = 11,
};

std::pair<int, int> Device_Of(Item item)
{
    return {item.device_type, item.device_number};
}

bool Same_Command(Item a, Item b)
{
    return Device_Of(a) == Device_Of(b) && a.command == b.command;
}

// Works for characters up to U+00FF, which take at most two bytes in UTF-8. For µ, 0xC2 0xB5, the
// shifted lead leaves 0x80 in the low byte, and the six bits 0x35 complete it to 0xB5. A lead byte
// at the very end throws.
Bytes Latin_1_Of(const Bytes& utf_8)
{
    Bytes latin_1;
    for (size_t k = 0; k < utf_8.size(); ++k) {
        const uint8_t lead = utf_8[k];
        latin_1.push_back(lead < 0x80 ? lead : static_cast<uint8_t>(lead << 6 | (utf_8.at(++k) & 0x3F)));
    }
    return latin_1;
}

// The reverse: 0xE9 becomes 0xC3 0xA9, as its top two bits go into the lead byte and clearing bit
// 6 leaves a continuation byte.
Bytes Utf_8_Of(const Bytes& latin_1)
{
    Bytes utf_8;
    for (const uint8_t character : latin_1) {
        if (character >= 0x80)
            utf_8.push_back(0xC0 | character >> 6);
        utf_8.push_back(character >= 0x80 ? character & 0xBF : character);
    }
    return utf_8;
}

template <typename Entry>
std::optional<Entry> Take_First(std::deque<Entry>& queue)
{
    if (queue.empty())
        return std::nullopt;
    Entry first = std::move(queue.front());
    queue.pop_front();
    return first;
}

} // namespace

Controller::Controller(Model model, std::string address) : model_(model), address_(std::move(address))
{
    Define(Name, Text(model == Model::REV_500 ? "REV-500" : "RAZ-E-110"));
    Define({2, 0, 64}, Int16(0));
    Define_Item_List({7, 0, 10}, {"1 m/s", "100 mm/s", "10 mm/s"});
    Define_Item_List({7, 0, 18}, {"1.5 MHz", "100 kHz", "20 kHz"});
    Define({7, 0, 796}, Int16(1));
    Define_Item_List({9, 0, 10}, {"1 mm", "20 µm", "500 nm"});
    Define({9, 0, 796}, Int16(0));
    // The server comes last because requests can arrive as soon as it exists, and they need the
    // values above.
    server_ = std::make_unique<Command_Server>(address_, std::bind_front(&Controller::Serve, this));
}

Controller::~Controller() = default;

std::string Controller::Attach_Serial_Port(int number)
{
    const std::string name = "COM" + std::to_string(number);
    server_->Attach_Serial_Port(name);
    return name;
}

// Replaces an earlier value for the same item and verb. Watchers are not told; only a Set request
// reaches them.
void Controller::Define(Item item, Value value, Verb verb)
{
    const std::lock_guard lock(mutex_);
    values_[{item, verb}] = std::move(value);
}

// Stores a list as three values: {"A", "B", "C"} with current 2 becomes the text "A,B,C", the
// indices 0, 1, 2 and the number 2. A name must not contain a comma, since Current_Item splits the
// text there.
void Controller::Define_Item_List(Item item, const std::vector<std::string>& names, int16_t current)
{
    std::string joined;
    std::vector<int16_t> available;
    for (const std::string& name : names) {
        joined += available.empty() ? name : ',' + name;
        available.push_back(static_cast<int16_t>(available.size()));
    }
    Define(item, Text(joined), Verb::Get_Value_List);
    Define(item, Int16s(available), Verb::Get_Dev_Info);
    Define(item, Int16(current));
}

void Controller::Remove(Item item)
{
    const std::lock_guard lock(mutex_);
    // Removes the command under every verb and extra tag; its watchers stay.
    std::erase_if(values_, [&](const auto& entry) { return Same_Command(entry.first.first, item); });
}

Value Controller::Current(Item item) const
{
    const std::lock_guard lock(mutex_);
    // Throws if the item has no value to get.
    return values_.at({item, Verb::Get});
}

std::string Controller::Current_Item(Item item) const
{
    const std::lock_guard lock(mutex_);
    const Bytes& joined = values_.at({item, Verb::Get_Value_List}).bytes;
    std::istringstream names(std::string(joined.begin(), joined.end()));
    std::string name;
    // Reads one name more than the index: for 1 in "1 mm,20 µm,500 nm" it passes "1 mm" and stops
    // at "20 µm". Current locks mutex_ again on the same thread, so the mutex has to allow that.
    for (int left = Current(item).Elements<int16_t>().at(0); left >= 0; --left)
        std::getline(names, name, ',');
    return name;
}

// An item has one watcher, which a new one replaces and an empty function switches off. It is
// called with mutex_ held, so another thread that replaces it here first waits for a call in
// progress to end.
void Controller::On_Set(Item item, std::function<void(const Value&)> watcher)
{
    const std::lock_guard lock(mutex_);
    watchers_[item] = std::move(watcher);
}

void Controller::Answer_Next(Value reply)
{
    const std::lock_guard lock(mutex_);
    next_answers_.push_back(std::move(reply));
}

void Controller::Deliver_Next(Delivery delivery)
{
    const std::lock_guard lock(mutex_);
    next_deliveries_.push_back(std::move(delivery));
}

std::vector<Request> Controller::Take_Requests()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
}

std::vector<Piece> Controller::Serve(const Bytes& packet, const std::function<Bytes(Bytes)>& to_wire)
{
    const std::optional<Request> request = Parse_Request(packet);
    // A packet that cannot be parsed gets no reply, is not recorded and uses up no queued answer
    // or delivery.
    if (!request)
        return {};

    const std::lock_guard lock(mutex_);
    requests_.push_back(*request);
    // The reply takes its wire form first, so a delivery works on the bytes that the link will
    // carry.
    Bytes reply = to_wire(Response_Packet(request->command_number, Answer(*request)));
    if (const auto delivery = Take_First(next_deliveries_))
        return (*delivery)(std::move(reply));
    return {Piece{std::move(reply)}};
}

Value Controller::Answer(const Request& request)
{
    // A forced answer goes out unconverted and replaces the whole handling: a Set then changes no
    // value and calls no watcher.
    if (const auto forced = Take_First(next_answers_))
        return *forced;

    Value reply = request.verb == Verb::Set ? Write(request) : Read(request);
    // Text is held as UTF-8 for both models, and an REV-500 gets it converted on the way out.
    if (model_ == Model::REV_500 && reply.type == Type::Utf_8)
        return {Type::Latin_1, Latin_1_Of(reply.bytes)};
    return reply;
}

Value Controller::Read(const Request& request) const
{
    // A defined value wins over the lists that are composed below.
    if (const auto found = values_.find({request.item, request.verb}); found != values_.end())
        return found->second;

    std::set<std::pair<int, int>> devices;
    std::set<int16_t> commands;
    for (const auto& [key, value] : values_) {
        devices.insert(Device_Of(key.first));
        if (Device_Of(key.first) == Device_Of(request.item))
            commands.insert(static_cast<int16_t>(key.first.command));
    }

    // Composed from the table, so it follows Define and Remove. The constructor's values give the
    // types 1, 2, 7 and 9; a type with two device numbers would appear twice.
    if (request.verb == Verb::Get && request.item == Device_List) {
        std::vector<int16_t> types;
        for (const auto& [type, number] : devices)
            types.push_back(static_cast<int16_t>(type));
        return Int16s(types);
    }
    if (request.verb == Verb::Get && request.item.command == Supported_Commands && !commands.empty())
        return Int16s({commands.begin(), commands.end()});
    return Refusal(request.item);
}

Value Controller::Write(const Request& request)
{
    const auto current = values_.find({request.item, Verb::Get});
    if (current == values_.end())
        return Refusal(request.item);

    Value value = request.value;
    if (value.type == Type::Utf_8 && model_ == Model::REV_500)
        return Error_Reply(Wrong_Payload_Type);
    // Converted before the type check, so that Latin-1 text matches a stored UTF-8 value.
    if (value.type == Type::Latin_1)
        value = {Type::Utf_8, Utf_8_Of(value.bytes)};
    if (value.type != current->second.type)
        return Error_Reply(Wrong_Payload_Type);
    if (!Is_Selectable(request.item, value))
        return Error_Reply(Wrong_Payload_Data);

    // Stored before the watcher is called, so a watcher that asks for the current value gets the
    // new one.
    current->second = value;
    if (const auto watcher = watchers_[request.item])
        watcher(value);
    return Text("*");
}

/// Only an item list restricts its values.
bool Controller::Is_Selectable(Item item, const Value& value) const
{
    const auto names = values_.find({item, Verb::Get_Value_List});
    const auto available = values_.find({item, Verb::Get_Dev_Info});
    if (names == values_.end() || names->second.type != Type::Utf_8 || available == values_.end())
        return true;
    // The index must be among those listed as available, which can be fewer than the names.
    return std::ranges::any_of(available->second.Elements<int16_t>(),
                               [&](int16_t index) { return Int16(index) == value; });
}

// Narrows the item down step by step, and the first part that no entry matches decides the error.
// With the constructor's values, device type 3 is Not_Installed, number 1 of type 7 is
// Wrong_Device_Number, and an unknown command of device 7, 0 is Wrong_Attribute.
Value Controller::Refusal(Item item) const
{
    const auto has = [&](const auto& matches) {
        return std::ranges::any_of(values_, [&](const auto& entry) { return matches(entry.first.first); });
    };
    if (!has([&](Item known) { return known.device_type == item.device_type; }))
        return Error_Reply(Not_Installed);
    if (!has([&](Item known) { return Device_Of(known) == Device_Of(item); }))
        return Error_Reply(Wrong_Device_Number);
    if (!has([&](Item known) { return Same_Command(known, item); }))
        return Error_Reply(Wrong_Attribute);
    // If the full item is known, only the verb was wrong; otherwise the command exists with a
    // different extra tag.
    return Error_Reply(has([&](Item known) { return known == item; }) ? Wrong_Command_Type : Wrong_Extra_Tag);
}

} // namespace sim::vibrometer
