// The C++ runtime is linked into the DLL, and takes a reserve for throwing exceptions at every load. It gives that
// back only when asked.

namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

/// The lowest priority there is: this runs after every static destructor.
[[gnu::destructor(101)]] void Release_Exception_Reserve()
{
    __gnu_cxx::__freeres();
}

} // namespace
