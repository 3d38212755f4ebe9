// How the local services on asio (room service, chat server) run their loop: on a thread of
// its own, or on the caller's until stopped or signalled, and stops from any thread. A service's
// private state provides io, thread, running, stopped, serviceLog (a ServiceLog), listen() and
// shutdown() (which runs on the loop and closes everything).
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>

#include <asio.hpp>

#include "TarnService/StopSignals.h"

namespace TarnService
{
// A listening socket is never inherited by a program the process starts.
inline bool closeOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

// Opens acceptor listening on host:port; false with *error saying why, the acceptor closed.
inline bool openAcceptor(asio::ip::tcp::acceptor& acceptor, const std::string& host, unsigned short port,
                         std::string* error)
{
    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec)
    {
        const asio::ip::tcp::endpoint endpoint(address, port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec && !closeOnExec(acceptor.native_handle())) ec = asio::error_code(errno, asio::system_category());
        if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec)
    {
        if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        asio::error_code ignored;
        acceptor.close(ignored);
        return false;
    }
    return true;
}

template <typename State>
bool startOnThread(State& m, std::string* error)
{
    if (m.stopped || !m.listen(error)) return false;
    if (!m.thread.joinable())
    {
        m.running = true;
        m.thread = std::thread([impl = &m] { impl->io.run(); });
    }
    return true;
}

template <typename State>
bool runHere(State& m, std::string* error, bool stopOnSignals)
{
    if (m.stopped || !m.listen(error)) return false;
    std::optional<StopSignals> signals;
    std::optional<asio::posix::stream_descriptor> signalled;
    char signalByte = 0;
    if (stopOnSignals)
    {
        signals.emplace();
        asio::error_code ec;
        signalled.emplace(m.io);
        signalled->assign(::dup(signals->fd()), ec);
        signalled->async_read_some(asio::buffer(&signalByte, 1), [impl = &m](const asio::error_code& e, std::size_t) {
            if (!e) impl->shutdown();
        });
    }
    m.running = true;
    m.io.run();
    m.running = false;
    return true;
}

// Safe to call twice, and from the loop's own thread (which is then not joined).
template <typename State>
void stopAndJoin(State& m)
{
    if (!m.stopped.exchange(true)) asio::post(m.io, [impl = &m] { impl->shutdown(); });
    if (m.thread.joinable() && m.thread.get_id() != std::this_thread::get_id()) m.thread.join();
    m.running = false;
    // The loop's own thread cannot wait for the log it still feeds.
    if (m.thread.get_id() != std::this_thread::get_id()) m.serviceLog.stop();
}
} // namespace TarnService
