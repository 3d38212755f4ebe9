// How every local service (room service, chat server) runs its asio loop: on a thread of its
// own, or on the caller's until stopped or signalled, and stops from any thread. A service's
// private state provides io, thread, signals, running, stopped, serviceLog (a ServiceLog),
// listen() and shutdown() (which runs on the loop and closes everything).
#pragma once

#include <csignal>
#include <string>
#include <thread>

#include <asio.hpp>

namespace TarnService
{
template <typename State>
bool startOnThread(State& m, std::string* error)
{
	if(m.stopped || !m.listen(error))
		return false;
	if(!m.thread.joinable())
	{
		m.running = true;
		m.thread = std::thread([impl = &m] { impl->io.run(); });
	}
	return true;
}

template <typename State>
bool runHere(State& m, std::string* error, bool stopOnSignals)
{
	if(m.stopped || !m.listen(error))
		return false;
	if(stopOnSignals)
	{
		m.signals.add(SIGINT);
		m.signals.add(SIGTERM);
		m.signals.async_wait([impl = &m](const asio::error_code& ec, int) {
			if(!ec)
				impl->shutdown();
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
	if(!m.stopped.exchange(true))
		asio::post(m.io, [impl = &m] { impl->shutdown(); });
	if(m.thread.joinable() && m.thread.get_id() != std::this_thread::get_id())
		m.thread.join();
	m.running = false;
	// The loop's own thread cannot wait for the log it still feeds.
	if(m.thread.get_id() != std::this_thread::get_id())
		m.serviceLog.stop();
}
} // namespace TarnService
