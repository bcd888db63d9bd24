/*
 * Sends one share request over a local stream socket and turns each way it can fail into a
 * ShareFailure that carries a catalog message id. send_share_request only encodes the request and
 * hands it on. send_share_body creates its own one-thread io_context, connects, checks the body
 * size, runs one framed write-and-read within the deadline and decodes the reply. A refusal in
 * that reply also becomes a failure.
 */
#include "sharing/share_exchange.hpp"

#include "wire/framed_exchange.hpp"

namespace file_explorer::sharing {

namespace {

// An empty error text adds no argument; otherwise the text is attached under `name`, which is
// "error" unless the caller picks another key such as "code".
std::unexpected<ShareFailure> fail(std::string id, std::string error = {}, char const* name = "error")
{
    ShareFailure f { std::move(id) };
    if (!error.empty())
        f.args.emplace_back(name, std::move(error));
    return std::unexpected(std::move(f));
}

}

std::expected<wire::ShareResponse, ShareFailure> send_share_request(std::filesystem::path const& socket_path,
    wire::ShareRequest const& request, std::chrono::milliseconds deadline)
{
    return send_share_body(socket_path, wire::encode_share_request(request), deadline);
}

std::expected<wire::ShareResponse, ShareFailure> send_share_body(std::filesystem::path const& socket_path,
    wire::Bytes const& body, std::chrono::milliseconds deadline)
{
    // Held in an optional so that a throwing constructor can be caught and reported instead of
    // escaping to the worker.
    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (std::exception const& e) {
        return fail("files-share-runtime-failed", e.what());
    }
    wire::Socket socket(*io);
    try {
        asio::error_code ec;
        socket.connect(asio::local::stream_protocol::endpoint(socket_path.string()), ec);
        if (ec)
            return fail("files-share-unavailable-error", ec.message());
    } catch (std::exception const& e) { // a path too long for a socket address
        return fail("files-share-unavailable-error", e.what());
    }
    // The size is checked after connecting, so an unreachable service is reported before an
    // oversized body.
    if (body.size() > wire::max_body)
        return fail("files-share-request-too-large");
    auto answer = wire::framed_exchange(*io, socket, body, deadline);
    if (!answer) {
        auto const& f = answer.error();
        // Each step names the part of the exchange that broke, so a write failure, a missing
        // reply, a bad length and a cut-off body get separate messages.
        switch (f.step) {
        case wire::ExchangeStep::Write: return fail("files-share-request-failed", f.error);
        case wire::ExchangeStep::ReadLength: return fail("files-share-no-response", f.error);
        case wire::ExchangeStep::LengthInvalid: return fail("files-share-response-too-large");
        case wire::ExchangeStep::ReadBody: return fail("files-share-response-truncated", f.error);
        }
    }
    auto response = wire::decode_share_response(*answer);
    if (!response)
        return fail("files-share-response-invalid", response.error());
    if (auto const* refused = std::get_if<wire::ShareRefused>(&*response))
        return fail("files-share-refused", std::string(wire::refusal_name(refused->code)), "code");
    return *response;
}

}
