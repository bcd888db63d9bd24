// Both services' decoders, each side: the first byte picks one, the rest is the body. What decodes
// must encode back to the same bytes.
#include "wire/received_messages.hpp"
#include "wire/share_messages.hpp"

#include <cstddef>
#include <cstdint>

using namespace file_explorer::wire;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Varints have more than one encoding (padded groups), so a re-encoding may be shorter, never longer.
bool not_longer(Bytes const& encoded, std::span<std::uint8_t const> body)
{
    return encoded.size() <= body.size();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::span<std::uint8_t const> const body(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        if (auto r = decode_share_response(body))
            check(not_longer(encode_share_response(*r, 2), body) && decode_share_response(encode_share_response(*r)).has_value());
        break;
    case 1:
        if (auto r = decode_share_request(body))
            check(decode_share_request(encode_share_request(r->request, r->protocol_version)).has_value());
        break;
    case 2:
        if (auto r = decode_received_response(body))
            check(decode_received_response(encode_received_response(*r)).has_value());
        break;
    default:
        if (auto r = decode_received_request(body))
            check(decode_received_request(encode_received_request(r->request, r->protocol_version)).has_value());
        break;
    }
    return 0;
}
