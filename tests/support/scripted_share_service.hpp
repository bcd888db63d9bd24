// A share service that listens on a Unix socket, takes one connection, reads one framed request
// (or whatever comes before the end) and writes its canned answer raw, at once or when released.
#pragma once

#include "wire/wire_codec.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace files_test {

class ScriptedShareService {
public:
    using Bytes = file_explorer::wire::Bytes;

    // `held`: the answer waits for release(), so a change stays in flight meanwhile.
    ScriptedShareService(std::string const& path, Bytes answer, bool held = false)
        : m_path(path)
        , m_held(held)
    {
        ::unlink(path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        m_thread = std::thread([this, answer = std::move(answer)] {
            int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::uint8_t buf[65536];
            std::size_t wanted = SIZE_MAX;
            while (m_received.size() < wanted) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                m_received.insert(m_received.end(), buf, buf + n);
                if (wanted == SIZE_MAX && m_received.size() >= 4)
                    wanted = 4 + file_explorer::wire::frame_length(std::span<std::uint8_t const, 4>(m_received.data(), 4));
            }
            {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return !m_held; });
            }
            if (!answer.empty())
                (void)!::write(fd, answer.data(), answer.size());
            ::close(fd);
        });
    }
    ~ScriptedShareService()
    {
        release();
        // Wakes an accept that no client came for.
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_released.notify_all();
    }
    // Everything the client wrote, once the exchange is over.
    Bytes const& received()
    {
        release();
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }
    // The request body the client sent (without its length).
    Bytes request_body() { auto const& all = received(); return all.size() < 4 ? Bytes {} : Bytes(all.begin() + 4, all.end()); }

private:
    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
    Bytes m_received;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

}
