// The identity directory: bounds, schema, the checks of people and device certificates, expiry and order.
#include "identity/identity_decoding.hpp"
#include "identity/trusted_identities.hpp"
#include "platform/services/identity/device_certificate.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>

namespace file_explorer::identity {
namespace {

namespace pid = platform::services::identity;
using Json = nlohmann::json;

// Gives a deterministic key pair from a 32-byte seed filled with n. The same n always gives the
// same person, and the tests use distinct n as distinct people.
pid::KeyPair person(std::uint8_t n)
{
    std::array<std::uint8_t, 32> seed {};
    seed.fill(n);
    return pid::key_pair_from_seed(seed);
}

// Keys go into JSON as arrays of byte values, the form the loader reads for keys and signatures.
Json bytes(auto const& key) { return Json(std::vector<int>(key.begin(), key.end())); }

// A schema-1 human has only a root key and a display name, with no devices.
Json human_v1(pid::Key32 const& root, std::string name) { return { { "root_public_key", bytes(root) }, { "display_name", name } }; }

// A fixed current time in nanoseconds is passed to the loader, so expiry checks never depend on
// the real clock.
constexpr std::uint64_t now = 1'800'000'000'000'000'000ULL;

// Builds and signs a certificate owned by owner for the device key of person(device). It is issued
// 1000 ns before now and expires at expires, or never when that is nullopt.
pid::DeviceCert certificate(pid::KeyPair const& owner, std::uint8_t device, std::optional<std::uint64_t> expires)
{
    pid::DeviceCert cert;
    cert.user_public_key = owner.public_key;
    cert.device_public_key = person(device).public_key;
    cert.device_label = "Laptop " + std::to_string(device);
    // The capability flags are, in order, own workspaces, admit devices, act as host and read all
    // workspaces, matching the names cert_json writes.
    cert.capabilities = { true, false, true, false };
    cert.issued_at_ns = now - 1000;
    cert.expires_at_ns = expires;
    // Signing comes after every field is set. Changing a field later makes verification fail,
    // which the tampering case relies on.
    EXPECT_TRUE(pid::sign_certificate(cert, owner.secret_key));
    return cert;
}

Json cert_json(pid::DeviceCert const& c)
{
    Json j = { { "user_public_key", bytes(c.user_public_key) }, { "device_public_key", bytes(c.device_public_key) },
        { "device_label", c.device_label },
        { "capabilities",
            { { "can_own_workspaces", c.capabilities.can_own_workspaces }, { "can_admit_devices", c.capabilities.can_admit_devices },
                { "can_act_as_host", c.capabilities.can_act_as_host },
                { "can_read_all_workspaces", c.capabilities.can_read_all_workspaces } } },
        { "issued_at_ns", c.issued_at_ns }, { "signature", bytes(c.signature) } };
    // expires_at_ns is written only when set, and its absence means the certificate never expires.
    if (c.expires_at_ns)
        j["expires_at_ns"] = *c.expires_at_ns;
    return j;
}

// A schema-2 human lists each certificate wrapped in an object under the "certificate" key.
Json human_v2(pid::KeyPair const& owner, std::string name, std::vector<pid::DeviceCert> const& certs)
{
    Json devices = Json::array();
    for (auto const& c : certs)
        devices.push_back({ { "certificate", cert_json(c) } });
    return { { "root_public_key", bytes(owner.public_key) }, { "display_name", name }, { "devices", devices } };
}

class IdentityDirectory : public ::testing::Test {
protected:
    files_test::TempDir dir;
    // Each test gets its own temporary directory, so files written at this path never leak between
    // tests.
    std::string path = (dir / "trusted-identities.json").string();

    platform::Result<IdentityList> load_text(std::string const& text)
    {
        // Truncating stops a shorter text from keeping bytes of an earlier, longer one. The
        // temporary stream is destroyed at the end of the statement, flushing the file before it
        // is loaded.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return load_trusted_identities_from(path, now);
    }
    platform::Result<IdentityList> load(Json const& document) { return load_text(document.dump()); }
};

TEST_F(IdentityDirectory, MissingFileIsAnEmptyListAndTheVariableChoosesTheFile)
{
    // A missing file loads as an empty list, not an error.
    auto list = load_trusted_identities_from((dir / "absent.json").string(), now);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());

    ::setenv("ZARN_TRUSTED_IDENTITIES", "", 1);
    // An empty variable counts as unset and gives the default path. A non-empty value is used as
    // given.
    EXPECT_EQ(identity_directory_path(), "/run/zarn/identity-projection/trusted-identities.json");
    ::setenv("ZARN_TRUSTED_IDENTITIES", path.c_str(), 1);
    EXPECT_EQ(identity_directory_path(), path);
    ::unsetenv("ZARN_TRUSTED_IDENTITIES");
}

TEST_F(IdentityDirectory, SizeBoundCountsEveryByte)
{
    std::string document = Json { { "schema_version", 1 }, { "humans", Json::array() } }.dump();
    // padded appends spaces until the text is exactly size bytes. 131072 bytes loads and 131073 is
    // refused, so trailing white space counts toward the bound.
    auto padded = [&](std::size_t size) { return document + std::string(size - document.size(), ' '); };
    EXPECT_TRUE(load_text(padded(131072)));
    EXPECT_EQ(load_text(padded(131073)).error(), "Identity directory exceeds its size bound");
}

TEST_F(IdentityDirectory, AFifoIsRefusedInsteadOfBlockingTheReader)
{
    // With no writer, opening a FIFO for reading would wait. The loader must report the path as
    // unavailable instead.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto list = load_trusted_identities_from(path, now);
    ASSERT_FALSE(list);
    EXPECT_TRUE(list.error().starts_with("Identity directory unavailable: ")) << list.error();
}

TEST_F(IdentityDirectory, DocumentFailures)
{
    auto a = person(1).public_key;
    // name128 plus one more character gives the 129-byte name that exceeds the limit.
    std::string name128(128, 'n');
    struct Case {
        char const* what;
        std::string text;
        std::string expected; // the whole error, or its start when it ends in "…"
    } cases[] = {
        { "not JSON", "{", "Identity directory is invalid: …" },
        { "repeated key", R"({"schema_version":1,"schema_version":1,"humans":[]})", "Identity directory is invalid: …" },
        { "schema 3", R"({"schema_version":3,"humans":[]})", "Identity directory has an unsupported schema" },
        { "schema as text", R"({"schema_version":"2","humans":[]})", "Identity directory has an unsupported schema" },
        { "no schema", R"({"humans":[]})", "Identity directory has an unsupported schema" },
        { "not an object", "[]", "Identity directory has an unsupported schema" },
        { "unknown top field", R"({"schema_version":1,"humans":[],"extra":0})", "Identity directory is invalid: unknown field \"extra\"" },
        { "unknown human field",
            Json { { "schema_version", 1 }, { "humans", { [&] { Json h = human_v1(a, "A"); h["x"] = 1; return h; }() } } }.dump(),
            "Identity directory is invalid: humans[0]: unknown field \"x\"" },
        { "short key", R"({"schema_version":1,"humans":[{"root_public_key":[1,2],"display_name":"A"}]})",
            "Identity directory is invalid: humans[0]: \"root_public_key\" is not an array of 32 bytes" },
        { "not a curve point", Json { { "schema_version", 1 }, { "humans", { human_v1(pid::Key32 { [] { pid::Key32 k; k.fill(0xFF); return k; }() }, "A") } } }.dump(),
            "Identity directory contains an invalid human root key" },
        { "duplicate root", Json { { "schema_version", 1 }, { "humans", { human_v1(a, "A"), human_v1(a, "B") } } }.dump(),
            "Identity directory contains a duplicate human root key" },
        { "129-byte name", Json { { "schema_version", 1 }, { "humans", { human_v1(a, name128 + "n") } } }.dump(),
            "Identity directory contains an invalid display name" },
        { "white space only", Json { { "schema_version", 1 }, { "humans", { human_v1(a, " \t ") } } }.dump(),
            "Identity directory contains an invalid display name" },
        { "tab inside", Json { { "schema_version", 1 }, { "humans", { human_v1(a, "An\tna") } } }.dump(),
            "Identity directory contains an invalid display name" },
        { "C1 control", Json { { "schema_version", 1 }, { "humans", { human_v1(a, "An\u0085na") } } }.dump(),
            "Identity directory contains an invalid display name" },
    };
    for (auto const& c : cases) {
        auto list = load_text(c.text);
        ASSERT_FALSE(list) << c.what;
        // The ellipsis is three bytes in UTF-8, so substr removes it and keeps only the prefix to
        // compare.
        if (c.expected.ends_with("…"))
            EXPECT_TRUE(list.error().starts_with(c.expected.substr(0, c.expected.size() - 3))) << c.what << ": " << list.error();
        else
            EXPECT_EQ(list.error(), c.expected) << c.what;
    }
}

TEST_F(IdentityDirectory, VersionOneTrimsNamesAndSortsByLowerCaseThenKey)
{
    // The name has two leading and one trailing space around 128 z's. Version 1 trims these, and
    // the remaining 128 bytes are within the limit that 129 exceeds.
    std::string name128 = "  " + std::string(128, 'z') + " ";
    Json humans = { human_v1(person(1).public_key, " beta "), human_v1(person(2).public_key, "Gamma"),
        human_v1(person(3).public_key, "alpha"), human_v1(person(4).public_key, name128),
        human_v1(person(5).public_key, "ÉCOLE"), human_v1(person(6).public_key, "école") };
    auto list = load({ { "schema_version", 1 }, { "humans", humans } });
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> names;
    for (auto const& i : *list)
        names.push_back(i.display_name);
    // "école" and "ÉCOLE" lower-case alike, so their root keys decide; both sort after ASCII letters.
    auto const first_ecole = person(5).public_key < person(6).public_key ? "ÉCOLE" : "école";
    auto const second_ecole = std::string(first_ecole) == "ÉCOLE" ? "école" : "ÉCOLE";
    EXPECT_EQ(names, (std::vector<std::string> { "alpha", "beta", "Gamma", std::string(128, 'z'), first_ecole, second_ecole }));
    EXPECT_EQ(display_name_of(*list, person(2).public_key), "Gamma");
    // Version 1 humans never carry devices.
    EXPECT_TRUE((*list)[0].devices.empty());
}

TEST_F(IdentityDirectory, VersionTwoKeepsLiveCertifiedDevices)
{
    auto ana = person(1), ben = person(2);
    // live never expires, later expires 1 ns after now, expired expires 1 ns before, and at_now
    // expires exactly at now.
    auto live = certificate(ana, 10, std::nullopt);
    auto later = certificate(ana, 11, now + 1);
    auto expired = certificate(ana, 12, now - 1);
    auto at_now = certificate(ben, 13, now);
    auto list = load({ { "schema_version", 2 },
        { "humans", { human_v2(ana, " Ana ", { live, later, expired }), human_v2(ben, "Ben", { at_now }) } } });
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    auto const& a = (*list)[0];
    EXPECT_EQ(a.display_name, " Ana "); // kept as given in version 2
    // The expired certificate is dropped without failing the load, leaving live and later in the
    // order given.
    ASSERT_EQ(a.devices.size(), 2u);
    // The kept device has no expiry and copies the certificate's label, device key, issue time and
    // capabilities.
    EXPECT_EQ(a.devices[0], (Device { std::nullopt, "Laptop 10", live.device_public_key, live.issued_at_ns, live.capabilities }));
    EXPECT_EQ(a.devices[1].expiry, now + 1);
    EXPECT_TRUE((*list)[1].devices.empty()); // expiring exactly now is expired; Ben stays
    // Only set flags produce labels: here own and host, since admit and read-all are false.
    EXPECT_EQ(capability_label_ids(a.devices[0].capabilities),
        (std::vector<std::string_view> { "files-device-cap-own", "files-device-cap-host" }));
    // With no capability at all, the member label is used.
    EXPECT_EQ(capability_label_ids({}), (std::vector<std::string_view> { "files-device-cap-member" }));
}

TEST_F(IdentityDirectory, VersionTwoRefusesCertificatesThatDoNotHold)
{
    auto ana = person(1), ben = person(2);
    auto tampered = certificate(ana, 10, std::nullopt);
    // The label changes after signing, so the stored signature no longer covers the data.
    tampered.device_label = "Someone else's laptop";
    // Ben signs this certificate, but it is listed under Ana's root key.
    auto for_ben = certificate(ben, 11, std::nullopt);
    auto backwards = certificate(ana, 12, std::nullopt);
    // Expiry equals issue time, and the certificate is re-signed so that only the time order is
    // wrong, not the signature.
    backwards.expires_at_ns = backwards.issued_at_ns;
    ASSERT_TRUE(pid::sign_certificate(backwards, ana.secret_key));
    Json short_signature = cert_json(certificate(ana, 13, std::nullopt));
    // Removing the first byte of the signature array leaves 63 bytes.
    short_signature["signature"].erase(0);
    struct Case {
        char const* what;
        Json human;
        std::string ends_with;
    } cases[] = {
        { "label changed after signing", human_v2(ana, "Ana", { tampered }), "the certificate's signature does not verify" },
        { "issued to another person", human_v2(ana, "Ana", { for_ben }), "the certificate is issued to another person's key" },
        { "expires before issued", human_v2(ana, "Ana", { backwards }), "the certificate expires before it is issued" },
        { "63-byte signature",
            { { "root_public_key", bytes(ana.public_key) }, { "display_name", "Ana" },
                { "devices", { { { "certificate", short_signature } } } } },
            "expected 64-byte signature, got 63" },
    };
    for (auto const& c : cases) {
        auto list = load({ { "schema_version", 2 }, { "humans", { c.human } } });
        ASSERT_FALSE(list) << c.what;
        // Certificate failures are reported as an invalid document, with the specific reason at
        // the end of the message.
        EXPECT_TRUE(list.error().starts_with("Identity directory is invalid: ")) << list.error();
        EXPECT_TRUE(list.error().ends_with(c.ends_with)) << c.what << ": " << list.error();
    }
}

TEST(IdentityDecoding, SignatureMayBeASixtyFourByteText)
{
    auto ana = person(1);
    Json cert = cert_json(certificate(ana, 10, std::nullopt));
    // A 64-character string is accepted as a signature and its bytes used directly, so every byte
    // is 's'.
    cert["signature"] = std::string(64, 's');
    Json doc = { { "schema_version", 2 },
        { "humans", { { { "root_public_key", bytes(ana.public_key) }, { "display_name", "Ana" }, { "devices", { { { "certificate", cert } } } } } } } };
    auto decoded = decode_v2(doc);
    ASSERT_TRUE(decoded) << decoded.error();
    pid::Signature64 expected;
    expected.fill('s');
    EXPECT_EQ(decoded->humans[0].devices[0].certificate.signature, expected);
    cert["signature"] = std::string(65, 's');
    doc["humans"][0]["devices"][0]["certificate"] = cert;
    // A 65-character string is refused, and the error gives the count.
    EXPECT_TRUE(decode_v2(doc).error().ends_with("got 65"));
}

TEST(ShortKeyForm, FirstAndLastSixBytes)
{
    pid::Key32 key {};
    // Byte i is 8·i, so the key starts 00 08 10 and ends f0 f8.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 8);
    // The short form is the first six bytes and the last six in hex, joined by an ellipsis.
    EXPECT_EQ(short_key_form(key), "000810182028\u2026d0d8e0e8f0f8");
    // With no identity listed, display_name_of falls back to the short key form.
    EXPECT_EQ(display_name_of({}, key), "000810182028\u2026d0d8e0e8f0f8");
}

}
}
