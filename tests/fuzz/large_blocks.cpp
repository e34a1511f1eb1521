// Every input loads the library afresh, and AddressSanitizer would spend most of a run on colouring the megabytes that
// a load allocates. The linker sends calloc and free here, where such a block is mapped between two guard pages.
#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <span>

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void __real_free(void* block);

namespace {

constexpr size_t Page = 4096;
constexpr size_t Large = 1 << 20;

struct Mapping {
    std::span<std::byte> bytes;
    bool taken = false;
};

std::array<Mapping, 2> Mappings;

std::span<std::byte> Map_Between_Guards(size_t size)
{
    auto* const guard =
        static_cast<std::byte*>(mmap(nullptr, Page + size + Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(guard + Page, size, PROT_READ | PROT_WRITE);
    return {guard + Page, size};
}

} // namespace

extern "C" void* __wrap_calloc(size_t count, size_t size)
{
    for (Mapping& mapping : Mappings) {
        if (mapping.bytes.empty() && count * size >= Large)
            mapping.bytes = Map_Between_Guards(count * size);
        if (!mapping.taken && !mapping.bytes.empty() && mapping.bytes.size() == count * size) {
            mapping.taken = true;
            return mapping.bytes.data();
        }
    }
    return __real_calloc(count, size);
}

extern "C" void __wrap_free(void* block)
{
    for (Mapping& mapping : Mappings) {
        if (mapping.taken && mapping.bytes.data() == block) {
            madvise(block, mapping.bytes.size(), MADV_DONTNEED); // Reads as zeros again.
            mapping.taken = false;
            return;
        }
    }
    __real_free(block);
}
