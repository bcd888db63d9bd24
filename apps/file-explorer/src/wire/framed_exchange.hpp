// One request and one answer over a Unix stream socket, each a 4-byte big-endian length and a
// body, on a single-threaded Asio runtime with a deadline.
#pragma once

#include "wire/wire_codec.hpp"

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>

#include <chrono>
#include <expected>

namespace file_explorer::wire {

enum class ExchangeStep {
    Write,         // the request could not be written
    ReadLength,    // no answer length arrived (error, end of stream or the deadline)
    LengthInvalid, // the answer's length is 0 or over the body bound
    ReadBody,      // the answer ended early
};

struct ExchangeFailure {
    ExchangeStep step;
    std::string error; // the system's text, "end of stream" or the deadline's
};

using Socket = asio::local::stream_protocol::socket;

// A service that never answers must not hold Files forever.
constexpr std::chrono::seconds exchange_deadline { 30 };

// Writes `body` framed and reads one framed answer of 1 to max_body bytes.
[[nodiscard]] std::expected<Bytes, ExchangeFailure> framed_exchange(asio::io_context& io, Socket& socket, Bytes const& body,
    std::chrono::milliseconds deadline = exchange_deadline);

}
