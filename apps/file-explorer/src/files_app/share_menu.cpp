/*
 * Builds the sharing entries of the entry menu for the primary entry. can_share gates the person
 * and link entries. Each entry pairs a translated label with a ShareChoice whose ShareOptions
 * describe the share. Revoke entries need only an existing share and a share control, so they can
 * appear where can_share is false.
 */
#include "files_app/share_menu.hpp"

#include "i18n/i18n.hpp"
#include "identity/trusted_identities.hpp"
#include "model/uuid.hpp"

namespace file_explorer::files_app {

using command::ShareChoice;
using sharing::Expiry;
using sharing::Permission;
using sharing::UseLimit;
using sharing::UseLimitKind;

namespace {

// The order of this array is the order of the entries: View before Edit.
constexpr Permission permissions[] = { Permission::View, Permission::Edit };

// Any permission other than View is labelled as edit.
std::string permission_text(Permission p)
{
    return i18n::tr(p == Permission::View ? "files-share-choice-view" : "files-share-choice-edit");
}

std::string expiry_text(Expiry e)
{
    switch (e) {
    case Expiry::Day: return i18n::tr("files-share-choice-day");
    case Expiry::Week: return i18n::tr("files-share-choice-week");
    case Expiry::Month: return i18n::tr("files-share-choice-month");
    case Expiry::Never: return i18n::tr("files-share-choice-never");
    }
    return {};
}

MenuEntry text_entry(std::string text, command::ExplorerCommand command)
{
    return MenuEntry { .label = std::move(text), .command = std::move(command), .label_is_text = true };
}

// Without an identity directory, the empty list makes the person loop add nothing, and names
// resolve against no one.
identity::IdentityList const& people(MenuContext const& ctx)
{
    static identity::IdentityList const none;
    return ctx.identities ? *ctx.identities : none;
}

model::FileEntry const* primary_entry(MenuContext const& ctx)
{
    auto const primary = ctx.valid_primary();
    return primary ? &ctx.entries[*primary] : nullptr;
}

}

// Directories, entries without a record id and workspaces without a share control cannot be
// shared.
bool can_share(MenuContext const& ctx)
{
    auto const* entry = primary_entry(ctx);
    return entry && !entry->is_dir && entry->record_id && ctx.share_control;
}

std::vector<MenuEntry> share_people_entries(MenuContext const& ctx)
{
    std::vector<MenuEntry> out;
    if (!can_share(ctx))
        return out;
    std::size_t offered = 0;
    for (auto const& person : people(ctx)) {
        // People without a device are skipped and do not count toward the limit. Because the
        // increment comes after the comparison, exactly share_menu_people people get in, and the
        // loop breaks on the next one.
        if (person.devices.empty())
            continue;
        if (offered++ == share_menu_people)
            break;
        // The plain share-with entry carries only the person's root key; the composer entries
        // below also list every device key as a recipient.
        sharing::ShareOptions with_person;
        with_person.person = person.root_key;
        out.push_back(text_entry(i18n::tr_args("files-share-with", { { "person", person.display_name } }),
            ShareChoice { ShareChoice::Kind::WithPerson, with_person }));
        sharing::ShareOptions options;
        for (auto const& device : person.devices)
            options.recipients.push_back(device.public_key);
        options.use_limit = UseLimit { UseLimitKind::Unlimited };
        options.person = person.root_key;
        // There are eight composer entries per person, two permissions by four expiries. Example:
        // 20 people, 3 of them without devices, yield the first 16 with devices and 16 × 9 = 144
        // entries.
        for (auto const permission : permissions)
            for (auto const expiry : { Expiry::Day, Expiry::Week, Expiry::Month, Expiry::Never }) {
                options.permission = permission;
                options.expiry = expiry;
                auto label = i18n::tr_args("files-share-composer-named",
                    { { "person", person.display_name }, { "permission", permission_text(permission) },
                        { "expiry", expiry_text(expiry) } });
                out.push_back(text_entry(std::move(label), ShareChoice { ShareChoice::Kind::WithOptions, options }));
            }
    }
    return out;
}

std::vector<MenuEntry> share_link_entries(MenuContext const& ctx)
{
    std::vector<MenuEntry> out;
    if (!can_share(ctx))
        return out;
    // Built once and reused for every ten-use label.
    auto const ten_uses = i18n::tr_args("files-share-choice-bounded-uses", { { "count", int64_t(10) } });
    // Gives twelve entries: two permissions, three expiries, and one use or ten. Links never offer
    // Never and name no recipients.
    for (auto const permission : permissions)
        for (auto const expiry : { Expiry::Day, Expiry::Week, Expiry::Month })
            for (auto const limit : { UseLimit { UseLimitKind::OneUse }, UseLimit { UseLimitKind::Bounded, 10 } }) {
                sharing::ShareOptions options;
                options.use_limit = limit;
                options.link = true;
                options.permission = permission;
                options.expiry = expiry;
                auto uses = limit.kind == UseLimitKind::OneUse ? i18n::tr("files-share-choice-one-use") : ten_uses;
                auto label = i18n::tr_args("files-share-composer-link",
                    { { "permission", permission_text(permission) }, { "expiry", expiry_text(expiry) },
                        { "uses", std::move(uses) } });
                out.push_back(text_entry(std::move(label), ShareChoice { ShareChoice::Kind::WithOptions, options }));
            }
    return out;
}

std::vector<MenuEntry> revoke_entries(MenuContext const& ctx)
{
    std::vector<MenuEntry> out;
    auto const* entry = primary_entry(ctx);
    if (!entry || !entry->share || !ctx.share_control)
        return out;
    for (auto const& grant : entry->share->grants) {
        // Inactive grants, and grants whose id is not a UUID, get no entry.
        if (grant.status != model::ShareGrantStatus::Active)
            continue;
        auto const id = model::parse_uuid(grant.grant_id);
        if (!id)
            continue;
        std::string subject;
        // Person grants show the person's directory name; any other subject is shown as a shared
        // link.
        if (auto const* person = std::get_if<model::ShareSubjectPerson>(&grant.subject))
            subject = identity::display_name_of(people(ctx), person->person);
        else
            subject = i18n::tr("files-shared-link");
        ShareChoice revoke { ShareChoice::Kind::Revoke };
        revoke.grant = *id;
        out.push_back(text_entry(i18n::tr_args("files-revoke-subject", { { "subject", subject } }), revoke));
    }
    return out;
}

}
