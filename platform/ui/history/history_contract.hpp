// What the history mode needs of an application: the records of the checked two-step restore,
// the transport that reads and writes them on one open file, the preview renderer, and the
// history source through which the application hands the mode its current target.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::ui::history {

using Digest = std::array<uint8_t, 32>;

// What a restore would act on, echoed unchanged in the restore request.
struct RestoreReview {
    std::string workspace_id;
    std::string mount_lifetime;
    std::string record_id;
    Digest frontier {};
    bool operator==(RestoreReview const&) const = default;
};

enum class OutcomeKind {
    Applied,
    Unchanged,
    RecoveryPending,
    ReviewRequired,
    NotVisible,
    ReadOnly,
    PendingWrites,
    UnsupportedOwner,
    Unavailable,
    InvalidRequest,
};

// One outcome of a checked history operation. Fields beyond `kind` are set for the alternatives
// that carry them: intent_id (unchanged, recovery_pending), review (unchanged), mapping
// (unsupported_owner), receipt (applied; kept as the service wrote it).
struct Outcome {
    OutcomeKind kind = OutcomeKind::Unavailable;
    std::string intent_id;
    std::optional<RestoreReview> review;
    std::string mapping;
    nlohmann::ordered_json receipt;
};

enum class RestoreOperation { Restore, Undo, Redo };

struct RestoreRequest {
    std::string intent_id;
    RestoreReview review;
    RestoreOperation operation = RestoreOperation::Restore;
    // The version to restore, the restore intent to undo, or the undo intent to redo.
    std::string target_id;
};

struct Actor {
    Digest person {};
    Digest device {};
};

struct Version {
    std::string id;
    std::string record_id;
    std::vector<std::string> parents;
    Actor actor;
    uint64_t timestamp_ms = 0;
    std::optional<Digest> content_hash;
    Digest metadata_hash {};
    // "Create", "Edit", "Rename", "Move", "Delete", "ConflictResolution" or "Restore" (then
    // restored_from names the version restored); anything else is kept as written.
    std::string provenance;
    std::string restored_from;
};

struct Scope {
    std::string workspace_id;
    std::string mount_lifetime;
    std::string record_id;
    Digest frontier {};
};

// Versions newest first; next_after is set when more versions follow.
struct Page {
    Scope scope;
    std::vector<Version> versions;
    uint64_t total_versions = 0;
    std::vector<std::string> heads;
    std::optional<std::string> current_revision;
    std::optional<std::string> next_after;
};

struct VersionRead {
    Version version;
    std::optional<uint64_t> bytes;
};

enum class ReadError { Stale, NotVisible, MissingVersion, InvalidRequest, Unavailable, TooLarge, NoContent };

std::string_view read_error_name(ReadError error);

struct PageQuery {
    unsigned limit = 50;
    std::optional<std::string> after;
};

struct VersionQuery {
    std::string version_id;
};

// The five operations on the target file. Called on the user-interface thread; each is one
// attribute read or write on the file's descriptor, so they return promptly.
class Transport {
public:
    virtual ~Transport() = default;
    virtual std::expected<Page, ReadError> read_page(PageQuery const&) = 0;
    virtual std::expected<VersionRead, ReadError> read_version(VersionQuery const&) = 0;
    virtual std::expected<std::string, ReadError> read_content(std::string_view version_id) = 0;
    virtual std::expected<RestoreReview, Outcome> review() = 0;
    // Writes the request, then reads its result.
    virtual Outcome restore(RestoreRequest const&) = 0;
    virtual Outcome result(std::string_view intent_id) = 0;
};

struct Target {
    std::string target_id;
    std::string path;
    std::string record_id;
    std::shared_ptr<Transport> transport;
};

// What the preview renderer is given for one version: its bytes, no content reference, or the
// error reading them.
struct NoContentReference { };
using PreviewInput = std::variant<std::string_view, NoContentReference, ReadError>;

struct Preview {
    std::string title;
    std::string body;
};

using PreviewRenderer = std::function<Preview(std::string_view version_id, PreviewInput const&)>;

// What the application tells the mode about people and texts: a person's display name (empty
// when unknown) and a catalog text by id (the mode's own labels use ids beginning files-history-).
struct Presentation {
    std::function<std::string(Digest const& person)> display_name;
    std::function<std::string(std::string_view message_id)> text;
    // Optional: a catalog text with named arguments, and a time in the user's locale. Without
    // them the mode uses text() for plain labels and its own English and time forms.
    std::function<std::string(std::string_view message_id, std::vector<std::pair<std::string, std::string>> const& args)>
        format;
    std::function<std::string(uint64_t timestamp_ms)> time;
};

// The source the application registers once: it sets or clears the target as the selection
// moves and asks the mode to open. The mode polls take_open_request during its sync.
class HistorySource {
public:
    HistorySource(std::string id, std::string label, PreviewRenderer preview, Presentation presentation)
        : m_id(std::move(id))
        , m_label(std::move(label))
        , m_preview(std::move(preview))
        , m_presentation(std::move(presentation))
    {
    }

    struct OpenRequest {
        std::optional<std::string> version_id;
    };

    std::string const& id() const { return m_id; }
    std::string const& label() const { return m_label; }
    PreviewRenderer const& preview() const { return m_preview; }
    Presentation const& presentation() const { return m_presentation; }

    void set_target(Target target)
    {
        std::lock_guard lock(m_mutex);
        m_target = std::move(target);
    }
    void clear_target()
    {
        std::lock_guard lock(m_mutex);
        m_target.reset();
    }
    std::optional<Target> target() const
    {
        std::lock_guard lock(m_mutex);
        return m_target;
    }
    void open(std::optional<std::string> version_id = std::nullopt)
    {
        std::lock_guard lock(m_mutex);
        m_open = OpenRequest { std::move(version_id) };
    }
    std::optional<OpenRequest> take_open_request()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_open, std::nullopt);
    }

private:
    std::string m_id;
    std::string m_label;
    PreviewRenderer m_preview;
    Presentation m_presentation;
    mutable std::mutex m_mutex;
    std::optional<Target> m_target;
    std::optional<OpenRequest> m_open;
};

// An item of the workspace activity: what happened to a file, by whom, when, in which colour,
// and the resource it acts on with its facets.
struct ActivityItem {
    std::string text;
    std::string person;
    uint64_t timestamp_ms = 0;
    double hue_degrees = 0;
    std::string resource_kind;
    std::string resource_id;
    std::string application_id;
    std::string application_name;
    std::vector<std::pair<std::string, std::string>> facets;
};

}
