// with_vibrometer PROGRAM.exe [ARGUMENT...]: runs a program beside a simulated RAZ-E-110, whose address it gets as its
// first argument, before the others.
#include <cstdlib>
#include <exception>
#include <memory>
#include <process.h>
#include <string>
#include <vector>

#include "simulator/vibrometer/streaming_controller.h"

namespace {

using sim::vibrometer::Streaming_Controller;

/// 127.0.0.2, or the next loopback address whose ports another simulated controller does not hold.
std::unique_ptr<Streaming_Controller> Controller_On_Free_Address()
{
    constexpr int First_Host = 2;
    constexpr int Last_Host = 254;
    for (int host = First_Host;; ++host) {
        try {
            return std::make_unique<Streaming_Controller>(4, sim::vibrometer::Transport::TCP,
                                                          "127.0.0." + std::to_string(host));
        } catch (const std::exception&) {
            if (host == Last_Host)
                throw;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return EXIT_FAILURE;
    const std::unique_ptr<Streaming_Controller> controller = Controller_On_Free_Address();
    controller->Run_Freely();
    const std::string address = controller->Address();
    std::vector<const char*> arguments{argv[1], address.c_str()};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return static_cast<int>(_spawnv(_P_WAIT, argv[1], arguments.data()));
}
