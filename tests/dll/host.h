/* What the hosts of the shipped DLL have in common. */
#ifndef TESTS_DLL_HOST_H
#define TESTS_DLL_HOST_H

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#define DRIVER_FILE "QMB_USB_Driver.dll"

#define CHECK(condition)                                                                                               \
    ((condition) ? (void)0 : (fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition), exit(1)))

/** The export `name` of the loaded library, with the type that the public header gives it. */
#define EXPORT(name) ((__typeof__(name)*)Find_Export(#name))

typedef void (*Any_Function)(void);

static inline Any_Function Find_Export(const char* name)
{
    const FARPROC address = GetProcAddress(GetModuleHandleA(DRIVER_FILE), name);
    CHECK(address != NULL);
    return (Any_Function)address;
}

static inline void Load_Driver(void)
{
    CHECK(LoadLibraryA(DRIVER_FILE) != NULL);
}

static inline void Unload_Driver(void)
{
    CHECK(FreeLibrary(GetModuleHandleA(DRIVER_FILE)));
    CHECK(GetModuleHandleA(DRIVER_FILE) == NULL);
}

#endif
