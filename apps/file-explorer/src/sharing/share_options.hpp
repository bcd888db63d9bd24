// What a share change asks for, and its check before anything is sent: the options of a person
// share or a link turned into the request the share service takes.
#pragma once

#include "wire/share_messages.hpp"

#include <expected>
#include <utility>

namespace file_explorer::sharing {

using wire::Key32;
using wire::Permission;

enum class UseLimitKind : std::uint8_t { OneUse = 0, Bounded = 1, Unlimited = 2 };
struct UseLimit {
    UseLimitKind kind = UseLimitKind::Unlimited;
    std::uint32_t count = 0; // for Bounded
    bool operator==(UseLimit const&) const = default;
};

enum class Expiry : std::uint8_t { Day = 0, Week = 1, Month = 2, Never = 3 };

struct ShareOptions {
    std::vector<Key32> recipients;
    UseLimit use_limit;
    bool link = false;
    Key32 person {};
    Permission permission = Permission::View;
    Expiry expiry = Expiry::Never;
    bool operator==(ShareOptions const&) const = default;
};

// A failure names its catalog message and the texts it takes.
struct ShareFailure {
    std::string message_id;
    std::vector<std::pair<std::string, std::string>> args {};
    bool operator==(ShareFailure const&) const = default;
};

// Milliseconds since the epoch; 0 when the clock reads before it.
[[nodiscard]] std::uint64_t now_ms();

// `now_ms` plus the expiry's duration, saturating; nothing for Never.
[[nodiscard]] std::optional<std::uint64_t> expires_at(Expiry expiry, std::uint64_t now_ms);

// The request the options describe, or why they cannot be sent.
[[nodiscard]] std::expected<wire::ShareRequest, ShareFailure> request_for(ShareOptions const& options,
    wire::Uuid const& record_id, std::uint64_t now_ms);

}
