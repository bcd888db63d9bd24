/*
 * Runs one framed request and answer as a chain of Asio handlers on the caller's io_context. The
 * write's handler starts the length read, whose handler checks the length and starts the body
 * read. All handlers capture locals by reference, so the function must not return while any
 * handler is outstanding. step records which stage is pending, for the deadline's message.
 */
#include "wire/framed_exchange.hpp"

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <optional>

namespace file_explorer::wire {

namespace {

std::string text_of(asio::error_code const& ec) { return ec == asio::error::eof ? "end of stream" : ec.message(); }

}

std::expected<Bytes, ExchangeFailure> framed_exchange(asio::io_context& io, Socket& socket, Bytes const& body,
    std::chrono::milliseconds deadline)
{
    Bytes const framed = frame(body);
    std::array<std::uint8_t, 4> header {};
    Bytes answer;
    ExchangeStep step = ExchangeStep::Write;
    std::optional<ExchangeFailure> failure;
    bool done = false;

    auto read_body = [&](asio::error_code ec, std::size_t) {
        if (ec)
            failure = ExchangeFailure { ExchangeStep::ReadBody, text_of(ec) };
        done = true;
    };
    auto read_length = [&](asio::error_code ec, std::size_t) {
        if (ec) {
            failure = ExchangeFailure { ExchangeStep::ReadLength, text_of(ec) };
            return;
        }
        auto const n = frame_length(header);
        // Lengths of 0 and lengths above max_body fail here, before the answer buffer is sized.
        if (n == 0 || n > max_body) {
            failure = ExchangeFailure { ExchangeStep::LengthInvalid, "answer length " + std::to_string(n) };
            return;
        }
        answer.resize(n);
        step = ExchangeStep::ReadBody;
        asio::async_read(socket, asio::buffer(answer), read_body);
    };
    asio::async_write(socket, asio::buffer(framed), [&](asio::error_code ec, std::size_t) {
        if (ec) {
            failure = ExchangeFailure { ExchangeStep::Write, text_of(ec) };
            return;
        }
        step = ExchangeStep::ReadLength;
        asio::async_read(socket, asio::buffer(header), read_length);
    });
    // restart lets a context that ran out of work in an earlier call run again. The deadline
    // covers the whole exchange, not each step.
    io.restart();
    io.run_for(deadline);
    if (!done && !failure) {
        // Past the deadline: cancel what is outstanding and let its handlers finish before the
        // buffers they point at go away.
        asio::error_code ignored;
        socket.close(ignored);
        io.restart();
        io.run();
        // This replaces any failure that the cancelled handlers set while they were drained.
        failure = ExchangeFailure { step, "no answer within " + std::to_string(deadline.count()) + " ms" };
    }
    if (failure)
        return std::unexpected(*failure);
    return answer;
}

}
