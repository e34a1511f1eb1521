// A vibrometer controller, seen from its command channel.
#pragma once

#include "simulator/vibrometer/delivery.h"
#include "simulator/vibrometer/value.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::vibrometer {

class Command_Server;

enum class Model {
    REV_500,   ///< Speaks ISO-8859-1.
    RAZ_E_110, ///< Speaks UTF-8.
};

/// Answers on TCP and UDP port 60100 of a loopback address, from a thread of its own. Any thread may call it.
///
/// It starts with its name {1, 0, 6}, autofocus {2, 0, 64}, and the item lists and output switches of a velocity
/// decoder {7, 0} and a displacement decoder {9, 0}. The device list and each device's supported commands follow from
/// what is defined, unless they are defined themselves. It refuses a request for anything else with an error reply, as
/// it does a Set of another type than the value has, or of an item that is not available.
class Controller {
public:
    explicit Controller(Model model, std::string address = "127.0.0.1");
    ~Controller();

    const std::string& Address() const { return address_; }

    /// Also answers on a pseudo-terminal, which the library reaches under the name returned: "COM" and the number.
    std::string Attach_Serial_Port(int number = 7);

    /// What the controller answers to a verb. Texts are given in UTF-8 and sent in the model's encoding.
    void Define(Item item, Value value, Verb verb = Verb::Get);
    /// All items are available; define Verb::Get_Dev_Info afterwards for fewer.
    void Define_Item_List(Item item, const std::vector<std::string>& names, int16_t current = 0);
    /// Forgets a command with all its tags. A device goes with its last command.
    void Remove(Item item);

    Value Current(Item item) const;
    std::string Current_Item(Item item) const;

    /// Called on the controller's thread after each accepted Set of the item, before the acknowledge is sent. It may
    /// call the controller. Once On_Set has replaced a watcher (an empty one will do), that one is no longer running.
    void On_Set(Item item, std::function<void(const Value&)> watcher);

    /// Each of these applies to one request, in the order given. A request answered so has no effect.
    void Answer_Next(Value reply);
    void Deliver_Next(Delivery delivery);

    /// The requests since the last call, oldest first.
    std::vector<Request> Take_Requests();

private:
    std::vector<Piece> Serve(const Bytes& packet, const std::function<Bytes(Bytes)>& to_wire);
    Value Answer(const Request& request);
    Value Read(const Request& request) const;
    Value Write(const Request& request);
    Value Refusal(Item item) const;
    bool Is_Selectable(Item item, const Value& value) const;

    const Model model_;
    const std::string address_;
    mutable std::recursive_mutex mutex_;
    std::map<std::pair<Item, Verb>, Value> values_;
    std::map<Item, std::function<void(const Value&)>> watchers_;
    std::deque<Value> next_answers_;
    std::deque<Delivery> next_deliveries_;
    std::vector<Request> requests_;
    std::unique_ptr<Command_Server> server_;
};

} // namespace sim::vibrometer
