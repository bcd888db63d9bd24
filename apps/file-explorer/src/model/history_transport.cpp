/*
 * Carries the checked-history operations of one open file as extended-attribute reads and writes
 * on its descriptor. Each history read builds an attribute name from a fixed prefix plus a
 * canonical UUID or a page limit. It reads at most a bound of bytes through the DescriptorIo pair
 * and hands them to the matching decoder. System error numbers become ReadError values for history
 * reads and Outcome values for review, restore and result. A restore writes the encoded request
 * and then reads the result attribute named after its intent id, so the write must come before
 * that read.
 */
#include "model/history_transport.hpp"

#include "model/uuid.hpp"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace file_explorer::model {

namespace h = platform::ui::history;

namespace {

// Reads into a buffer of bound plus one bytes, and a value longer than the bound comes back as
// too_large with no bytes. This happens either because the system answers ERANGE or because it
// filled the extra byte. With bound 61440, a 61441-byte value fits the buffer, n exceeds the
// bound, and it is reported as too large.
std::expected<DescriptorValue, int> system_read(int fd, std::string const& name, std::size_t bound)
{
    // One byte more than the bound tells a value at the bound from a longer one.
    std::string buffer(bound + 1, '\0');
    ssize_t const n = fgetxattr(fd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        if (errno == ERANGE)
            return DescriptorValue { {}, true };
        // A failing call that left errno at zero still yields EIO, so a caller never sees 0 as an
        // error number.
        return std::unexpected(errno != 0 ? errno : EIO);
    }
    if (static_cast<std::size_t>(n) > bound)
        return DescriptorValue { {}, true };
    buffer.resize(static_cast<std::size_t>(n));
    return DescriptorValue { std::move(buffer), false };
}

// Returns 0 on success, otherwise the error number, with EIO as the fallback so a failure can
// never read as success.
int system_write(int fd, std::string const& name, std::string_view value)
{
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0)
        return 0;
    return errno != 0 ? errno : EIO;
}

// Parses the id and re-formats it, so the name carries the text format_uuid produces rather than
// the caller's text. Text that is not a UUID is refused as an invalid request before any system
// call.
std::expected<std::string, h::ReadError> id_suffixed(char const* prefix, std::string_view id_text)
{
    auto const id = parse_uuid(id_text);
    if (!id)
        return std::unexpected(h::ReadError::InvalidRequest);
    return prefix + format_uuid(*id);
}

h::Outcome outcome_of(h::OutcomeKind kind) { return h::Outcome { .kind = kind }; }

}

DescriptorIo system_descriptor_io() { return DescriptorIo { system_read, system_write }; }

std::expected<std::string, h::ReadError> page_attribute(h::PageQuery const& query)
{
    // The limit must lie within 1 to history_page_limit_max (64), so 0 or 65 fail here.
    if (query.limit < 1 || query.limit > history_page_limit_max)
        return std::unexpected(h::ReadError::InvalidRequest);
    // For limit 20 and no cursor, the name is the page prefix followed by "20". With a cursor, a
    // dot and the formatted UUID follow.
    std::string name = history_attr::page_prefix + std::to_string(query.limit);
    if (!query.after)
        return name;
    // An empty prefix makes id_suffixed return just the formatted id.
    auto const after = id_suffixed("", *query.after);
    if (!after)
        return after;
    return name + "." + *after;
}

std::expected<std::string, h::ReadError> version_attribute(std::string_view version_id)
{
    return id_suffixed(history_attr::version_prefix, version_id);
}

std::expected<std::string, h::ReadError> content_attribute(std::string_view version_id)
{
    return id_suffixed(history_attr::content_prefix, version_id);
}

// EOPNOTSUPP is the only case that also fills the outcome's mapping, with
// unsupported_owner_mapping. Any error not listed becomes Unavailable.
h::Outcome outcome_for_error(int error_number)
{
    switch (error_number) {
    case EBUSY: return outcome_of(h::OutcomeKind::ReviewRequired);
    case ENOENT: return outcome_of(h::OutcomeKind::NotVisible);
    case EPERM:
    case EACCES:
    case EROFS: return outcome_of(h::OutcomeKind::ReadOnly);
    case EAGAIN: return outcome_of(h::OutcomeKind::PendingWrites);
    case EOPNOTSUPP: {
        auto out = outcome_of(h::OutcomeKind::UnsupportedOwner);
        out.mapping = unsupported_owner_mapping;
        return out;
    }
    case EINVAL: return outcome_of(h::OutcomeKind::InvalidRequest);
    default: return outcome_of(h::OutcomeKind::Unavailable);
    }
}

// ENOENT means a missing version here but NotVisible in outcome_for_error, and EBUSY means Stale
// here but ReviewRequired there. Unlisted errors become Unavailable.
h::ReadError read_error_for(int error_number)
{
    switch (error_number) {
    case E2BIG: return h::ReadError::TooLarge;
    case ENOMSG: return h::ReadError::NoContent;
    case ENOENT: return h::ReadError::MissingVersion;
    case EBUSY: return h::ReadError::Stale;
    case EACCES:
    case EPERM: return h::ReadError::NotVisible;
    case EINVAL: return h::ReadError::InvalidRequest;
    default: return h::ReadError::Unavailable;
    }
}

DescriptorTransport::DescriptorTransport(int fd, DescriptorIo io)
    : m_fd(fd)
    , m_io(std::move(io))
{
}

// The transport owns the descriptor. A negative fd is never closed, and copying is deleted, so the
// descriptor is closed at most once.
DescriptorTransport::~DescriptorTransport()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Shared by the three history reads. An error number becomes a ReadError and an oversized value
// becomes TooLarge, so decoders only see bytes within the bound.
std::expected<std::string, h::ReadError> DescriptorTransport::read_record(std::string const& name, std::size_t bound)
{
    auto value = m_io.read(m_fd, name, bound);
    if (!value)
        return std::unexpected(read_error_for(value.error()));
    if (value->too_large)
        return std::unexpected(h::ReadError::TooLarge);
    return std::move(value->bytes);
}

std::expected<h::Page, h::ReadError> DescriptorTransport::read_page(h::PageQuery const& query)
{
    auto const name = page_attribute(query);
    if (!name)
        return std::unexpected(name.error());
    auto bytes = read_record(*name, history_record_bound);
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode_page_response(*bytes);
}

std::expected<h::VersionRead, h::ReadError> DescriptorTransport::read_version(h::VersionQuery const& query)
{
    auto const name = version_attribute(query.version_id);
    if (!name)
        return std::unexpected(name.error());
    auto bytes = read_record(*name, history_record_bound);
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode_version_response(*bytes);
}

std::expected<std::string, h::ReadError> DescriptorTransport::read_content(std::string_view version_id)
{
    auto const name = content_attribute(version_id);
    if (!name)
        return std::unexpected(name.error());
    // Content is returned raw, without decoding, under its own smaller bound of 49152 bytes.
    return read_record(*name, history_content_bound);
}

// Unlike the history reads, review failures are Outcomes, and an oversized review counts as an
// invalid request.
std::expected<h::RestoreReview, h::Outcome> DescriptorTransport::review()
{
    auto value = m_io.read(m_fd, history_attr::review, history_record_bound);
    if (!value)
        return std::unexpected(outcome_for_error(value.error()));
    if (value->too_large)
        return std::unexpected(outcome_of(h::OutcomeKind::InvalidRequest));
    return decode_review_response(value->bytes);
}

h::Outcome DescriptorTransport::restore(h::RestoreRequest const& request)
{
    auto const encoded = encode_restore_request(request);
    // A request that fails to encode, or whose encoding exceeds history_request_bound (1024
    // bytes), is refused before anything is written.
    if (!encoded || encoded->size() > history_request_bound)
        return outcome_of(h::OutcomeKind::InvalidRequest);
    if (int const error = m_io.write(m_fd, history_attr::restore, *encoded); error != 0) {
        // EALREADY yields Unchanged with the intent id and review echoed back, without reading the
        // result attribute.
        if (error != EALREADY)
            return outcome_for_error(error);
        auto out = outcome_of(h::OutcomeKind::Unchanged);
        out.intent_id = format_uuid(*parse_uuid(request.intent_id)); // checked by the encoding
        out.review = request.review;
        return out;
    }
    // After a successful write, the outcome comes from reading the result attribute of the same
    // intent.
    return result(request.intent_id);
}

h::Outcome DescriptorTransport::result(std::string_view intent_id)
{
    auto const intent = parse_uuid(intent_id);
    // A nil UUID parses but is refused as an intent id.
    if (!intent || is_nil(*intent))
        return outcome_of(h::OutcomeKind::InvalidRequest);
    auto value = m_io.read(m_fd, history_attr::result_prefix + format_uuid(*intent), history_record_bound);
    if (!value)
        return outcome_for_error(value.error());
    // A result that is too large or fails to decode is reported as Unavailable rather than as an
    // invalid request.
    if (value->too_large)
        return outcome_of(h::OutcomeKind::Unavailable);
    auto outcome = decode_checked_response(value->bytes);
    return outcome ? *outcome : outcome_of(h::OutcomeKind::Unavailable);
}

}
