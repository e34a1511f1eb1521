// The controller's sockets and serial port.
#pragma once

#include "simulator/vibrometer/delivery.h"

#include <memory>

namespace sim::vibrometer {

class Command_Server {
public:
    /// Runs on the server's thread for each packet received. to_wire puts a reply into the form that the link carries.
    using Handler = std::function<std::vector<Piece>(const Bytes& packet, const std::function<Bytes(Bytes)>& to_wire)>;

    Command_Server(const std::string& address, Handler handler);
    ~Command_Server();

    void Attach_Serial_Port(const std::string& name);

private:
    class Links;
    std::unique_ptr<Links> links_;
};

} // namespace sim::vibrometer
