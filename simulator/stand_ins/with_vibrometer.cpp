// with_vibrometer PROGRAM.exe [ARGUMENT...]: runs a program beside a simulated RAZ-E-110, whose address it gets as its
// first argument, before the others.
#include <cstdlib>
#include <process.h>
#include <string>
#include <vector>

#include "simulator/vibrometer/streaming_controller.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return EXIT_FAILURE;
    sim::vibrometer::Streaming_Controller controller(4, sim::vibrometer::Transport::TCP);
    controller.Run_Freely();
    const std::string address = controller.Address();
    std::vector<const char*> arguments{argv[1], address.c_str()};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return static_cast<int>(_spawnv(_P_WAIT, argv[1], arguments.data()));
}
