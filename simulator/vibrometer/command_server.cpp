/*
 * Carries packets between the network or a serial port and the handler. One thread runs the
 * io_context: it accepts connections, cuts their bytes into packets, calls the handler and sends
 * the pieces it returns, each after its delay. A serial port is a further TCP connection, made by
 * an external bridge process, whose packets travel as text lines. Since replies are sent on that
 * same thread, a delayed piece holds up every other link.
 */
#include "simulator/vibrometer/command_server.h"

#include "simulator/vibrometer/datagram_socket.h"
#include "simulator/vibrometer/wire.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sim::vibrometer {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using boost::system::error_code;

constexpr const char* Stranger_Address = "127.0.0.99";
constexpr std::chrono::seconds Bridge_Patience{30};

/// The bridge makes the pseudo-terminal, which a Windows program cannot, and connects it to the given TCP port.
void Start_Serial_Bridge(const std::string& name, uint16_t port)
{
#ifdef _WIN32
    std::string link = name;
    // The parameter is an unsigned char because tolower is undefined for negative values.
    std::ranges::transform(link, link.begin(), [](unsigned char letter) { return std::tolower(letter); });
    std::string command_line = "serial_bridge --wine " + link + ' ' + std::to_string(port);
    STARTUPINFOA startup{.cb = sizeof startup};
    // For a native program Wine leaves garbage in these handles. Closing them, as _spawnl does, closes someone else's.
    PROCESS_INFORMATION never_closed{};
    if (!CreateProcessA("Z:" SERIAL_BRIDGE, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &never_closed))
        throw std::runtime_error("The serial bridge did not start.");
#else
    // This waits for the command to return, so the bridge has to carry on in the background.
    if (std::system(("'" SERIAL_BRIDGE "' --here " + name + ' ' + std::to_string(port)).c_str()) != 0)
        throw std::runtime_error("The serial bridge failed.");
#endif
}

/// A TCP connection: from the library, or from the bridge with what the library wrote to the serial port.
struct Stream {
    tcp::socket socket;
    bool serial;
    Bytes pending{};
    Bytes block = Bytes(65536);

    // Yields one complete packet, or nothing until more bytes arrive. TCP keeps no packet borders:
    // if 12 bytes are announced and 20 are pending, 12 are taken and 8 stay for the next call.
    std::optional<Bytes> Take_Packet()
    {
        if (serial) {
            const auto line_feed = std::ranges::find(pending, '\n');
            if (line_feed == pending.end())
                return std::nullopt;
            Bytes line = Take(line_feed - pending.begin() + 1);
            line.pop_back();
            return From_Line(line);
        }
        const auto size = Announced_Size(pending);
        return size && *size <= pending.size() ? std::optional(Take(*size)) : std::nullopt;
    }

    Bytes Take(size_t count)
    {
        Bytes front(pending.data(), pending.data() + count);
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(count));
        return front;
    }
};

} // namespace

class Command_Server::Links {
public:
    Links(const asio::ip::address& address, Handler handler)
        : handler_(std::move(handler)), acceptor_(context_, {address, Command_Port}),
          datagrams_(Bind_Datagram_Socket(context_, address, Command_Port))
    {
        // Both operations are queued before the thread starts; without any work, run() would
        // return at once.
        Accept();
        Receive_Datagram();
        thread_ = std::thread([this] { context_.run(); });
    }

    ~Links()
    {
        {
            const std::lock_guard lock(mutex_);
            // The flag is set under the lock so that a thread in Wait cannot miss it between its
            // check and its sleep. Waking it matters because join would otherwise last until the
            // piece's delay is over.
            stopping_ = true;
        }
        stop_.notify_all();
        context_.stop();
        thread_.join();
        // With the thread joined, this thread may touch the streams and run the context itself.
        Dismiss_Bridges();
    }

    void Attach_Serial_Port(const std::string& name)
    {
        asio::io_context waiting;
        // Port 0 lets the system choose a free port. The acceptor listens before the bridge is
        // started, so an early connection waits in its queue. It has a context of its own, which
        // this thread can run with a time limit while the server's thread goes on serving.
        tcp::acceptor acceptor(waiting, {asio::ip::address_v4::loopback(), 0});
        tcp::socket socket(context_);
        bool connected = false;
        acceptor.async_accept(socket, [&](error_code error) { connected = !error; });
        Start_Serial_Bridge(name, acceptor.local_endpoint().port());
        waiting.run_for(Bridge_Patience);
        if (!connected)
            throw std::runtime_error("The serial bridge did not connect.");
        // The list of streams belongs to the server's thread, so the socket is handed over there.
        // Waiting for the future keeps the captured locals alive until Add is done, and passes on
        // its exceptions.
        asio::post(context_, asio::use_future([&] { Add(std::move(socket), true); })).get();
    }

private:
    /// A bridge removes its port's name before it hangs up, so the next controller can take that name.
    void Dismiss_Bridges()
    {
        // A stopped context runs nothing until it is restarted.
        context_.restart();
        error_code ignored;
        // Closing only the sending side tells the bridge to finish. When it hangs up in turn, the
        // pending read fails and removes the stream, which ends the loop below; the deadline ends
        // it if a bridge never does.
        for (Stream& stream : streams_)
            if (stream.serial)
                stream.socket.shutdown(tcp::socket::shutdown_send, ignored);
        const auto deadline = std::chrono::steady_clock::now() + Bridge_Patience;
        while (std::ranges::any_of(streams_, &Stream::serial) && context_.run_one_until(deadline) > 0) {
        }
    }

    void Accept()
    {
        acceptor_.async_accept([this](error_code error, tcp::socket socket) {
            if (error)
                return;
            Add(std::move(socket), false);
            Accept();
        });
    }

    void Add(tcp::socket socket, bool serial)
    {
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // The read handler keeps a reference to the stream. A list leaves its elements in place
        // when others come and go.
        Read(streams_.emplace_back(Stream{std::move(socket), serial}));
    }

    void Read(Stream& stream)
    {
        stream.socket.async_read_some(asio::buffer(stream.block), [this, &stream](error_code error, size_t count) {
            if (error) {
                // This destroys the stream, so nothing may use it afterwards. A connection closed
                // by Hang_Up ends here too, when its next read fails.
                streams_.remove_if([&](const Stream& other) { return &other == &stream; });
                return;
            }
            stream.pending.insert(stream.pending.end(), stream.block.data(), stream.block.data() + count);
            // One read can complete several packets, or none.
            while (const auto packet = stream.Take_Packet())
                Answer(stream, *packet);
            Read(stream);
        });
    }

    void Answer(Stream& stream, const Bytes& packet)
    {
        error_code error;
        const auto to_wire = [&](Bytes reply) { return stream.serial ? To_Line(reply) : std::move(reply); };
        for (const Piece& piece : handler_(packet, to_wire)) {
            // Once a write has failed, the remaining pieces are dropped.
            if (error || !Wait(piece.delay))
                return;
            if (piece.kind == Piece::Hang_Up)
                stream.socket.close(error);
            else
                asio::write(stream.socket, asio::buffer(piece.bytes), error);
        }
    }

    void Receive_Datagram()
    {
        datagrams_.async_receive_from(asio::buffer(datagram_), host_, [this](error_code error, size_t count) {
            // The answer must be finished before the next receive, which overwrites datagram_ and
            // host_.
            if (!error)
                Answer_Datagram({datagram_.data(), datagram_.data() + count});
            // Other errors concern a single datagram, and receiving goes on; an aborted operation
            // means that the socket is closing.
            if (error != asio::error::operation_aborted)
                Receive_Datagram();
        });
    }

    void Answer_Datagram(const Bytes& packet)
    {
        error_code ignored;
        for (const Piece& piece : handler_(packet, std::identity())) {
            if (!Wait(piece.delay))
                return;
            // A temporary socket bound to another loopback address makes this piece appear to come
            // from a different sender.
            if (piece.kind == Piece::From_Stranger)
                Bind_Datagram_Socket(context_, asio::ip::make_address(Stranger_Address))
                    .send_to(asio::buffer(piece.bytes), host_, 0, ignored);
            else
                datagrams_.send_to(asio::buffer(piece.bytes), host_, 0, ignored);
        }
    }

    /// False once the server is being stopped.
    bool Wait(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wake-ups, and returns at once if the stop came
        // first.
        if (delay.count() > 0)
            stop_.wait_for(lock, delay, [&] { return stopping_; });
        return !stopping_;
    }

    Handler handler_;
    Bytes datagram_ = Bytes(65536);
    udp::endpoint host_;
    // Declared before the acceptor and the sockets, which use it, and therefore destroyed after
    // them.
    asio::io_context context_;
    tcp::acceptor acceptor_;
    udp::socket datagrams_;
    std::list<Stream> streams_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

Command_Server::Command_Server(const std::string& address, Handler handler)
    : links_(std::make_unique<Links>(asio::ip::make_address(address), std::move(handler)))
{
}

// Defined here because the unique_ptr can delete Links only where that class is complete.
Command_Server::~Command_Server() = default;

void Command_Server::Attach_Serial_Port(const std::string& name)
{
    links_->Attach_Serial_Port(name);
}

} // namespace sim::vibrometer
