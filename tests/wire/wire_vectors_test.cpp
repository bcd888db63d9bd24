// The share and received-file bodies against known answers written by vectors.py from the format's
// rules, both ways, and the decoders' refusals of malformed bodies.
#include "wire/received_messages.hpp"
#include "wire/share_messages.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace file_explorer::wire {
namespace {

// Reads two hex digits at a time into one byte, so an empty string gives an empty body (the "empty
// body" case below) and a lone final digit is dropped because the loop needs both characters; a
// non-hex pair makes std::stoi throw instead of returning an error.
Bytes from_hex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Fills all N bytes with b, so a 32-byte key built with filled<32>(0x11) shows up in the expected
// hex as a run of 64 '1' characters, which makes each field easy to find in the vectors.
template <std::size_t N>
std::array<std::uint8_t, N> filled(std::uint8_t b)
{
    std::array<std::uint8_t, N> a;
    a.fill(b);
    return a;
}

// Sets the 16 bytes to consecutive values from first: counting(1) is 01..10, counting(17) is
// 11..20, counting(33) is 21..30 and counting(0xF0) is f0..ff, matching the runs seen in the hex
// below.
Uuid counting(std::uint8_t first)
{
    Uuid u;
    std::iota(u.begin(), u.end(), first);
    return u;
}

Uuid const record = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff };
Uuid const grant = counting(0xF0);
Uuid const a = counting(1), b = counting(17), c = counting(33);

// Each case is checked in both directions: the encoder must produce exactly the hex, and decoding
// that same hex must give back an equal request with protocol version 2.
TEST(ShareWire, RequestsMatchTheirKnownAnswersBothWays)
{
    struct Case {
        char const* name;
        ShareRequest request;
        char const* hex;
    } cases[] = {
        { "person grant",
            CreatePersonGrant { record, filled<32>(0x11), { filled<32>(0x22), filled<32>(0x33) }, Permission::Edit, 1788300000000 },
            "02001000112233445566778899aabbccddeeff1111111111111111111111111111111111111111111111111111111111111111022222222222"
            "2222222222222222222222222222222222222222222222222222223333333333333333333333333333333333333333333333333333333333"
            "333333010180f6f1f78534" },
        { "link, one use", CreateLink { a, Permission::View, 300, 1 }, "0201100102030405060708090a0b0c0d0e0f1000ac020101" },
        { "link, unlimited", CreateLink { a, Permission::Edit, 0, std::nullopt }, "0201100102030405060708090a0b0c0d0e0f10010000" },
        { "revoke", Revoke { grant }, "020210f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff" },
    };
    for (auto const& test : cases) {
        auto body = encode_share_request(test.request);
        EXPECT_EQ(to_hex(body), test.hex) << test.name;
        auto decoded = decode_share_request(from_hex(test.hex));
        // ASSERT stops the test at the first decode failure, because dereferencing a failed result
        // on the next lines would not be valid.
        ASSERT_TRUE(decoded) << test.name << ": " << decoded.error();
        EXPECT_EQ(decoded->protocol_version, 2);
        EXPECT_EQ(decoded->request, test.request) << test.name;
    }
}

// Same round trip as the requests, for the response alternatives; the link text holds a non-ASCII
// character so the UTF-8 bytes (c3 bc) are checked along with the length before them.
TEST(ShareWire, ResponsesMatchTheirKnownAnswersBothWays)
{
    struct Case {
        char const* name;
        ShareResponse response;
        char const* hex;
    } cases[] = {
        { "grant created",
            GrantCreated { a, b, c, filled<32>(0x44), Permission::View, std::nullopt, filled<32>(0x55), Delivery::Delivered },
            "0200100102030405060708090a0b0c0d0e0f10101112131415161718191a1b1c1d1e1f20102122232425262728292a2b2c2d2e2f30444444"
            "4444444444444444444444444444444444444444444444444444444444000055555555555555555555555555555555555555555555555555"
            "5555555555555501" },
        { "link created", LinkCreated { "https://example.test/s/\u00fcber" },
            "02011c68747470733a2f2f6578616d706c652e746573742f732fc3bc626572" },
        { "revoke result", RevokeResult { grant, true }, "020210f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff01" },
        { "refused", ShareRefused { ShareRefusal::LimitReached }, "020303" },
    };
    for (auto const& test : cases) {
        EXPECT_EQ(to_hex(encode_share_response(test.response)), test.hex) << test.name;
        auto decoded = decode_share_response(from_hex(test.hex));
        ASSERT_TRUE(decoded) << test.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, test.response) << test.name;
    }
    // The refusal names are compared as exact strings, so renaming an enumerator breaks this
    // check.
    EXPECT_EQ(refusal_name(ShareRefusal::LimitReached), "LimitReached");
    EXPECT_EQ(refusal_name(ReceivedRefusal::InvalidLink), "InvalidLink");
}

// One request is checked only by encoding and the pair request only by decoding; the response
// cases after it go both ways like the share tests.
TEST(ReceivedWire, RequestsAndResponsesMatchTheirKnownAnswers)
{
    EXPECT_EQ(to_hex(encode_received_request(AdmitLink { "zarn://share/xyz" })), "0100107a61726e3a2f2f73686172652f78797a");
    auto pair = decode_received_request(from_hex("0102100102030405060708090a0b0c0d0e0f10101112131415161718191a1b1c1d1e1f20"));
    ASSERT_TRUE(pair) << pair.error();
    EXPECT_EQ(pair->request, (ReceivedRequest { ReceivedPair { 2, a, b } }));

    struct Case {
        char const* name;
        ReceivedResponse response;
        char const* hex;
    } cases[] = {
        { "admitted", Admitted { true, { a, b, 1, 5, std::pair<std::uint8_t, std::uint64_t> { 5, 200 }, LocalMount { "/run/user/0/zarn/Report.pdf", true } } },
            "010001100102030405060708090a0b0c0d0e0f10101112131415161718191a1b1c1d1e1f200101050105c801011b2f72756e2f757365"
            "722f302f7a61726e2f5265706f72742e70646601" },
        { "admission only", AdmissionOnly { { a, b, 0, std::nullopt, std::nullopt, std::nullopt } },
            "0101100102030405060708090a0b0c0d0e0f10101112131415161718191a1b1c1d1e1f2000000000" },
        { "refused", ReceivedRefused { ReceivedRefusal::InvalidLink }, "010202" },
    };
    for (auto const& test : cases) {
        EXPECT_EQ(to_hex(encode_received_response(test.response)), test.hex) << test.name;
        auto decoded = decode_received_response(from_hex(test.hex));
        ASSERT_TRUE(decoded) << test.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, test.response) << test.name;
    }
}

// Every case decodes through decode_share_response and must fail with this exact error text, so
// changing a decoder message means changing the table.
TEST(WireDecoding, MalformedBodiesAreRefusedWithWhatFailed)
{
    struct Case {
        char const* name;
        char const* hex;
        char const* error;
    } cases[] = {
        { "one byte after a valid body", "02030300", "1 trailing bytes after value" },
        { "empty body", "", "unexpected end of input" },
        { "unknown response alternative", "0204", "unknown alternative 4" },
        { "unknown refusal code", "020306", "unknown alternative 6" },
        { "UUID of length 15", "02020f000102030405060708090a0b0c0d0e01", "UUID length 15, expected 16" },
        { "revoked byte 2", "020210f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff02", "invalid boolean byte 2" },
        { "link cut short", "02011c6874", "unexpected end of input" },
        { "link not UTF-8", "020102c328", "text is not valid UTF-8" },
        { "version over 16 bits", "8080040303", "value out of range for u16" },
        { "varint over 64 bits", "02ffffffffffffffffff7f", "varint overflows 64 bits" },
    };
    // The first case is the valid "refused" body 020303 with one extra 00 byte, showing that a
    // body must be consumed to its last byte.
    for (auto const& test : cases) {
        auto decoded = decode_share_response(from_hex(test.hex));
        ASSERT_FALSE(decoded) << test.name;
        EXPECT_EQ(decoded.error(), test.error) << test.name;
    }
    // A device list that claims more keys than the body holds is refused before anything is allocated.
    auto huge = decode_share_request(from_hex("02001000112233445566778899aabbccddeeff" + std::string(64, '1') + "ffffffff0f"));
    // The body is the person-grant prefix from the first request vector, 32 bytes of 0x11, then
    // the five-byte count ffffffff0f, which the error text reports as 4294967295.
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "list of 4294967295 items is longer than the input");
    // The body starts like the "admission only" response (01 01) but stops after one more byte;
    // only the refusal is checked, not its message.
    auto bad_pair = decode_received_response(from_hex("010102"));
    EXPECT_FALSE(bad_pair);
}

// 131072 is 0x20000, so its four-byte big-endian prefix is 00 02 00 00; frame must put exactly
// those four bytes before the body and frame_length must read them back.
TEST(WireFraming, LengthIsFourBytesBigEndian)
{
    Bytes body(131072, 0xAB);
    auto framed = frame(body);
    ASSERT_EQ(framed.size(), 4 + body.size());
    EXPECT_EQ(to_hex(std::span(framed).first(4)), "00020000");
    EXPECT_EQ(frame_length(std::span<std::uint8_t const, 4>(framed.data(), 4)), 131072u);
}

}
}
