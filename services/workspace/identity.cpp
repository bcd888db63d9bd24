/*
 * Keeps a person's and a device's Ed25519 seeds in a small JSON file, turns seeds into public
 * keys, and builds a signed trusted-identity directory. load_or_create_identity either reads and
 * strictly checks an existing file or writes a new one with fresh random seeds. actor_of and the
 * derived functions map seeds to Actor keys. trusted_directory signs a device certificate with the
 * person's root key and wraps it in schema 2 JSON.
 */
#include "identity.hpp"
#include "json_values.hpp"

#include "platform/services/identity/device_certificate.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace workspace {

namespace cert = platform::services::identity;

namespace {

// Seeds are written as arrays of 32 numbers, the same form digest_field reads back in
// parse_identity.
Json seed_json(Digest const& d) { return bytes32(d); }

Digest random_seed()
{
    Digest d {};
    randombytes_buf(d.data(), d.size());
    return d;
}

Result<IdentityFile> parse_identity(std::string const& text)
{
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object, so has_exactly rejects it and bad JSON gets the same message as a wrong shape.
    Json j = Json::parse(text, nullptr, false);
    // Exactly these five keys are allowed, so an extra key also fails, and schema_version must be
    // the unsigned number 1.
    if (!has_exactly(j, { "schema_version", "display_name", "device_label", "person_seed", "device_seed" })
        || !is_u16(j["schema_version"], 1) || !j["display_name"].is_string() || !j["device_label"].is_string())
        return error("not an identity file (schema_version 1, display_name, device_label, person_seed, device_seed)");
    auto person = digest_field(j, "person_seed");
    auto device = digest_field(j, "device_seed");
    // Each seed must be exactly 32 unsigned numbers no greater than 255; 31 entries, a 256 or a -1
    // all fail here.
    if (!person || !device)
        return error("the seeds of an identity file are arrays of 32 numbers 0 to 255");
    return IdentityFile { *person, *device, j["display_name"].get<std::string>(), j["device_label"].get<std::string>() };
}

}

Result<IdentityFile> load_or_create_identity(std::filesystem::path const& file, std::string_view display_name,
    std::string_view device_label)
{
    std::ifstream in(file, std::ios::binary);
    // An existing file is only read, never rewritten, so the display_name and device_label
    // arguments are used only when a new file is made.
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        // The whole file is read before its size is checked against the 4096-byte bound.
        if (text.str().size() > identity_file_bound)
            return error("the identity file " + file.string() + " is larger than " + std::to_string(identity_file_bound) + " bytes");
        auto parsed = parse_identity(text.str());
        if (!parsed)
            return error(file.string() + ": " + parsed.error());
        return parsed;
    }
    // Reached whenever the file could not be opened for reading, not only when it is absent.
    IdentityFile made { random_seed(), random_seed(), std::string(display_name), std::string(device_label) };
    Json j = { { "schema_version", 1 }, { "display_name", made.display_name }, { "device_label", made.device_label },
        { "person_seed", seed_json(made.person_seed) }, { "device_seed", seed_json(made.device_seed) } };
    std::string const text = j.dump(2) + "\n";
    // The seeds are secrets: only the owner reads the file.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return error(system_error("create the identity file " + file.string(), errno));
    // A short write counts as failure, and fsync must succeed before the new seeds are returned,
    // so they are on disk before anything is signed with them.
    bool const ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        return error("cannot write the identity file " + file.string());
    // The seeds returned are the ones just written.
    return made;
}

Digest public_key(Digest const& seed) { return cert::key_pair_from_seed(seed).public_key; }

Actor actor_of(IdentityFile const& identity) { return { public_key(identity.person_seed), public_key(identity.device_seed) }; }

// Person and device use different fixed prefixes, so one device name yields two unrelated seeds
// and keys, and the same name always yields the same keys.
Digest derived_device_key(std::string_view device)
{
    return public_key(sha256("files-workspace device\n" + std::string(device)));
}

Actor derived_actor(std::string_view device)
{
    return { public_key(sha256("files-workspace person\n" + std::string(device))), derived_device_key(device) };
}

Result<std::string> trusted_directory(IdentityFile const& identity, std::uint64_t issued_at_ns)
{
    // The person's pair both names the user in the certificate and signs it.
    auto const root = cert::key_pair_from_seed(identity.person_seed);
    cert::DeviceCert c;
    c.user_public_key = root.public_key;
    c.device_public_key = public_key(identity.device_seed);
    c.device_label = identity.device_label;
    c.capabilities.can_own_workspaces = true;
    c.issued_at_ns = issued_at_ns;
    // On success, sign_certificate leaves the signature in c.signature, which is read below.
    if (auto signed_ = cert::sign_certificate(c, root.secret_key); !signed_)
        return error(signed_.error());
    Json signature = Json::array();
    // The signature is written as plain numbers, like bytes32 but of whatever length it has.
    for (auto b : c.signature)
        signature.push_back(int(b));
    // The capabilities are written as literals; only can_own_workspaces is true, matching what was
    // set on c before signing.
    Json certificate = { { "user_public_key", bytes32(c.user_public_key) }, { "device_public_key", bytes32(c.device_public_key) },
        { "device_label", c.device_label },
        { "capabilities",
            { { "can_own_workspaces", true }, { "can_admit_devices", false }, { "can_act_as_host", false },
                { "can_read_all_workspaces", false } } },
        { "issued_at_ns", c.issued_at_ns }, { "expires_at_ns", nullptr }, { "signature", signature } };
    Json human = { { "root_public_key", bytes32(root.public_key) }, { "display_name", identity.display_name },
        { "devices", Json::array({ { { "certificate", certificate } } }) } };
    // The directory holds one human with a single device entry.
    return Json { { "schema_version", 2 }, { "humans", Json::array({ human }) } }.dump(2);
}

}
