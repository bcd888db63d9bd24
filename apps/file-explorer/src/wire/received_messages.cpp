/*
 * Encodes and decodes the received-file service's messages with the shared Writer and Reader, for
 * both the client and the service side. Each message starts with a version, then the variant's
 * tag, then the fields in a fixed order. put_record and get_record must keep the same order. Each
 * decoder ends with finish, whose error becomes the result.
 */
#include "wire/received_messages.hpp"

namespace file_explorer::wire {

namespace {

// Optional fields go through w.optional, which get_record mirrors with present(). The limit is
// written as its kind, then its count.
void put_record(Writer& w, AdmissionRecord const& a)
{
    w.uuid(a.share_id);
    w.uuid(a.record_id);
    w.varint(a.mode);
    w.optional(a.expires_at_ms, [&](std::uint64_t v) { w.varint(v); });
    w.optional(a.limit, [&](std::pair<std::uint8_t, std::uint64_t> const& l) {
        w.varint(l.first);
        w.varint(l.second);
    });
    w.optional(a.local_mount, [&](LocalMount const& m) {
        w.text(m.path);
        w.boolean(m.ready);
    });
}

AdmissionRecord get_record(Reader& r)
{
    AdmissionRecord a;
    a.share_id = r.uuid();
    a.record_id = r.uuid();
    // mode is read as one of two alternatives, and the limit kind as one of six.
    a.mode = static_cast<std::uint8_t>(r.alternative(2));
    if (r.present())
        a.expires_at_ms = r.varint();
    if (r.present()) {
        auto const kind = static_cast<std::uint8_t>(r.alternative(6));
        a.limit = std::pair { kind, r.varint() };
    }
    if (r.present()) {
        LocalMount m;
        m.path = r.text();
        m.ready = r.boolean();
        a.local_mount = std::move(m);
    }
    return a;
}

}

std::string_view refusal_name(ReceivedRefusal code)
{
    // The names are in the enum's order, since the code is used as the index.
    static constexpr std::string_view names[] = { "UnsupportedVersion", "InvalidRequest", "InvalidLink", "Collision",
        "NotFound", "LimitReached", "FrameTooLarge", "Internal" };
    return names[static_cast<std::size_t>(code)];
}

Bytes encode_received_request(ReceivedRequest const& request, std::uint16_t version)
{
    Writer w;
    w.varint(version);
    if (auto const* admit = std::get_if<AdmitLink>(&request)) {
        // AdmitLink is tag 0. A pair writes its own kind, 1 or 2, as the tag.
        w.varint(0);
        w.text(admit->link);
    } else {
        auto const& pair = std::get<ReceivedPair>(request);
        w.varint(pair.kind);
        w.uuid(pair.first);
        w.uuid(pair.second);
    }
    return w.take();
}

platform::Result<ReceivedRequestEnvelope> decode_received_request(std::span<std::uint8_t const> body)
{
    Reader r(body);
    ReceivedRequestEnvelope envelope;
    envelope.protocol_version = r.u16();
    // Any nonzero tag decodes as a pair that keeps the tag as its kind.
    auto const kind = r.alternative(3);
    if (kind == 0) {
        envelope.request = AdmitLink { r.text() };
    } else {
        ReceivedPair pair { kind, {}, {} };
        pair.first = r.uuid();
        pair.second = r.uuid();
        envelope.request = pair;
    }
    if (auto done = r.finish(); !done)
        return platform::error(done.error());
    return envelope;
}

Bytes encode_received_response(ReceivedResponse const& response, std::uint16_t version)
{
    Writer w;
    w.varint(version);
    // The variant index is the tag: 0 for Admitted, 1 for AdmissionOnly, 2 for a refusal.
    w.varint(response.index());
    if (auto const* admitted = std::get_if<Admitted>(&response)) {
        w.boolean(admitted->fresh);
        put_record(w, admitted->record);
    } else if (auto const* only = std::get_if<AdmissionOnly>(&response)) {
        put_record(w, only->record);
    } else {
        w.varint(static_cast<std::uint8_t>(std::get<ReceivedRefused>(response).code));
    }
    return w.take();
}

platform::Result<ReceivedResponse> decode_received_response(std::span<std::uint8_t const> body)
{
    Reader r(body);
    (void)r.u16(); // the service's version is not checked
    ReceivedResponse response;
    switch (r.alternative(3)) {
    case 0: {
        Admitted a;
        a.fresh = r.boolean();
        a.record = get_record(r);
        response = std::move(a);
        break;
    }
    case 1: response = AdmissionOnly { get_record(r) }; break;
    // Tag 2 falls to the default and is read as a refusal whose code is one of eight.
    default: response = ReceivedRefused { static_cast<ReceivedRefusal>(r.alternative(8)) }; break;
    }
    if (auto done = r.finish(); !done)
        return platform::error(done.error());
    return response;
}

}
