/*
 * Checks decoded identity directories before they are used. Version 2 validation walks the people
 * in order and stops at the first failure. Each root key must be a valid point, unique across all
 * people, and each display name must be acceptable; then each device certificate goes through
 * check_device, and its key must not repeat within that person. Names are judged after trimming
 * white space at both ends, by byte length and by the absence of C0, DEL and C1 control
 * characters. Error texts name people and devices by 1-based position.
 */
#include "platform/services/identity/identity_projection.hpp"

#include <algorithm>
#include <string>

namespace platform::services::identity {

namespace {

bool is_white_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether the UTF-8 text holds U+0000–U+001F or U+007F–U+009F (C1 controls are C2 80 to C2 9F).
bool has_control_character(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        // Control bytes are checked one byte at a time, so a tab inside a name fails, while
        // leading and trailing ones are trimmed beforehand.
        if (c < 0x20 || c == 0x7F)
            return true;
        // C1 controls are two-byte sequences that start with C2, so é (C3 A9) and other letters
        // pass.
        if (c == 0xC2 && i + 1 < text.size()) {
            auto const next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// Numbering is 1-based: index 0 reads "person 1".
std::string person(std::size_t index) { return "person " + std::to_string(index + 1); }

Result<void> check_device(DeviceCert const& cert, Key32 const& root, std::string const& where)
{
    // The cheap checks come first, and the signature check comes last; the signature covers the
    // same fields the earlier checks examined.
    if (cert.user_public_key != root)
        return error(where + ": the certificate is issued to another person's key");
    if (!is_valid_public_key(cert.device_public_key))
        return error(where + ": the device key is not a valid Ed25519 public key");
    if (!is_acceptable_name(cert.device_label))
        return error(where + ": the device label is empty, longer than 128 bytes or holds a control character");
    // An expiry equal to the issue time also fails.
    if (cert.expires_at_ns && *cert.expires_at_ns <= cert.issued_at_ns)
        return error(where + ": the certificate expires before it is issued");
    if (!signature_verifies(cert))
        return error(where + ": the certificate's signature does not verify");
    return {};
}

}

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty() && is_white_space(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_white_space(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool is_acceptable_name(std::string_view name)
{
    auto const trimmed = trim_white_space(name);
    // The 128-byte bound applies to the trimmed text: "  ab  " counts 2 bytes, and a name made
    // only of spaces is empty and fails.
    return !trimmed.empty() && trimmed.size() <= 128 && !has_control_character(trimmed);
}

// Version 1 has nothing to check, so it always succeeds.
Result<void> TrustedIdentityProjectionV1::validate() const { return {}; }

Result<void> TrustedIdentityProjectionV2::validate() const
{
    std::vector<Key32> roots;
    for (std::size_t h = 0; h < humans.size(); ++h) {
        auto const& human = humans[h];
        auto const who = person(h);
        if (!is_valid_public_key(human.root_public_key))
            return error(who + ": the root key is not a valid Ed25519 public key");
        // Roots are collected across all people, so two people sharing one key fail at the second
        // of them.
        if (std::find(roots.begin(), roots.end(), human.root_public_key) != roots.end())
            return error(who + ": the root key is listed twice");
        roots.push_back(human.root_public_key);
        if (!is_acceptable_name(human.display_name))
            return error(who + ": the display name is empty, longer than 128 bytes or holds a control character");
        // Device keys are collected per person and reset for each one.
        std::vector<Key32> device_keys;
        for (std::size_t d = 0; d < human.devices.size(); ++d) {
            auto const& cert = human.devices[d].certificate;
            auto const where = who + ", device " + std::to_string(d + 1);
            if (auto checked = check_device(cert, human.root_public_key, where); !checked)
                return checked;
            if (std::find(device_keys.begin(), device_keys.end(), cert.device_public_key) != device_keys.end())
                return error(where + ": the device key is listed twice");
            device_keys.push_back(cert.device_public_key);
        }
    }
    return {};
}

}
