/*
 * Builds the sharing sheet of one file: a title with its visible name, a summary counting active
 * grants, then one line per grant and, under it, one line per certified device of that grant's
 * person. Person grants are looked up in the given identity list, so known people show names and
 * devices while unknown ones show a short key form.
 */
#include "files_app/sharing_sheet.hpp"

#include "i18n/i18n.hpp"
#include "model/visible_name.hpp"

#include <cstdint>
#include <limits>

namespace file_explorer::files_app {

namespace {

using i18n::tr;
using i18n::tr_args;

// Two lowercase hex digits per byte, high nibble first: {0xa3, 0x05} gives "a305".
std::string hex(std::span<std::uint8_t const> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::int64_t signed_ms(std::uint64_t ms)
{
    // Clamps before the cast so a huge unsigned value cannot turn negative: 2^64−1 becomes
    // 9223372036854775807.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

std::string expiry_text(std::optional<std::uint64_t> ms)
{
    // A missing expiry gets its own catalog text instead of a time.
    return ms ? tr_args("files-expires", { { "time", i18n::format_epoch_ms(signed_ms(*ms)) } }) : tr("files-no-expiry");
}

std::string joined(std::vector<std::string> const& parts)
{
    std::string out;
    // The separator goes before every part but the first: {"a", "b", "c"} gives "a, b, c".
    for (auto const& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

std::string subject_text(model::ShareSubject const& subject, identity::Identity const* person)
{
    if (std::holds_alternative<model::ShareSubjectBearerLink>(subject))
        return tr("files-anyone-link");
    // A person grant whose key is not in the identity list falls back to the short form of that
    // key.
    if (!person)
        return identity::short_key_form(std::get<model::ShareSubjectPerson>(subject).person);
    if (person->devices.empty())
        return person->display_name;
    std::vector<std::string> labels;
    for (auto const& d : person->devices)
        labels.push_back(d.label);
    return tr_args("files-certified-devices", { { "person", person->display_name }, { "devices", joined(labels) } });
}

char const* status_id(model::ShareGrantStatus status)
{
    switch (status) {
    case model::ShareGrantStatus::Active: return "files-grant-active";
    case model::ShareGrantStatus::Expired: return "files-grant-expired";
    case model::ShareGrantStatus::Revoked: return "files-grant-revoked";
    case model::ShareGrantStatus::Exhausted: return "files-grant-exhausted";
    }
    // Reached only for a value outside the four listed enumerators, which then reads as active.
    return "files-grant-active";
}

std::string device_line(identity::Device const& device)
{
    std::vector<std::string> capabilities;
    for (auto id : identity::capability_label_ids(device.capabilities))
        capabilities.push_back(tr(id));
    // Text, not an optional number: GCC's -O3 flow analysis misreads an optional built in a ternary.
    auto const expiry = device.expiry ? expiry_text(*device.expiry / 1'000'000) : tr("files-no-expiry");
    // The fingerprint is the first six key bytes as twelve hex digits; issued and expiry are
    // divided by 1,000,000 to give the milliseconds the formatter takes.
    return tr_args("files-certified-device-detail",
        { { "device", device.label }, { "fingerprint", hex(std::span(device.public_key).first(6)) },
            { "capabilities", joined(capabilities) },
            { "issued", i18n::format_epoch_ms(signed_ms(device.issued / 1'000'000)) },
            { "expiry", expiry } });
}

}

std::optional<DetailSheet> sharing_sheet(model::FileEntry const& entry, identity::IdentityList const& people)
{
    if (!entry.share)
        return std::nullopt;
    auto const& grants = entry.share->grants;
    DetailSheet sheet;
    sheet.title = tr_args("files-sharing-title", { { "name", model::visible_name(entry.name) } });
    // Only Active grants count here; expired, revoked and exhausted ones still get a detail line
    // below.
    std::int64_t active = 0;
    for (auto const& g : grants)
        active += g.status == model::ShareGrantStatus::Active ? 1 : 0;
    sheet.summary = tr_args("files-sharing-summary", { { "count", active } });
    if (grants.empty())
        sheet.details.push_back(tr("files-not-shared"));
    for (auto const& grant : grants) {
        identity::Identity const* person = nullptr;
        // Only person subjects are looked up; a bearer link keeps person null and so gets no
        // device lines.
        if (auto const* p = std::get_if<model::ShareSubjectPerson>(&grant.subject))
            person = identity::find_identity(people, p->person);
        sheet.details.push_back(tr_args("files-share-grant-line",
            { { "subject", subject_text(grant.subject, person) },
                { "permission", tr(grant.permission == model::SharePermission::View ? "files-can-view" : "files-can-edit") },
                { "status", tr(status_id(grant.status)) }, { "expiry", expiry_text(grant.expires_at_ms) } }));
        // Device lines follow their grant's line, so each person's devices appear directly under
        // that grant.
        if (person)
            for (auto const& device : person->devices)
                sheet.details.push_back(device_line(device));
    }
    return sheet;
}

}
