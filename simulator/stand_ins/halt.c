/* A stand-in for the stop window's DLL. It shows nothing, so a measurement can never be stopped. */
#include <stdint.h>

void set_stop_lbl(const char* label)
{
    (void)label;
}

void set_stopped(uint8_t* stop_requested)
{
    (void)stop_requested;
}

void start_stop(void) {}

void update_stop(void) {}

void stop_stop(void) {}
