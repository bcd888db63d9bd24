// A history held in memory behind the transport interface: versions newest first, their
// contents, and scripted answers for the review and the restore, with every request recorded.
#pragma once

#include "platform/ui/history/history_contract.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace history_test {

using namespace platform::ui::history;

// Bytes count up from `first`, wrapping at 256, so different starts give distinct, recognisable
// digests.
inline Digest digest_of(uint8_t first)
{
    Digest d {};
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(first + i);
    return d;
}

class FakeTransport final : public Transport {
public:
    // `count` versions "v0001" (oldest) … newest, each with the content "text N\n", edited by
    // the device whose key starts with 0xa0.
    explicit FakeTransport(std::size_t count = 0)
    {
        // Versions are added oldest first and add puts each new one at the front, so versions[0]
        // is always the newest.
        for (std::size_t n = 1; n <= count; ++n)
            add(n == 1 ? "Create" : "Edit", "text " + std::to_string(n) + "\n");
    }

    // Adds a new newest version and returns its id. Ids number from one in the order of adding,
    // zero-padded: the fifth is "v0005". Timestamps step one minute apart. A version added without
    // content gets no content hash and no contents entry, so read_content answers NoContent for
    // it.
    std::string add(std::string provenance, std::optional<std::string> content, std::string restored_from = {})
    {
        Version v;
        char id[16];
        std::snprintf(id, sizeof id, "v%04zu", versions.size() + 1);
        v.id = id;
        // Every version has the same actor pair; its first digest is the person make_source gives
        // a name.
        v.actor = { digest_of(0x10), digest_of(0xa0) };
        v.timestamp_ms = 1'700'000'000'000 + versions.size() * 60'000;
        v.provenance = std::move(provenance);
        v.restored_from = std::move(restored_from);
        if (content) {
            // Every version with content shares this one hash.
            v.content_hash = digest_of(0);
            contents[v.id] = std::move(*content);
        }
        versions.insert(versions.begin(), v);
        return v.id;
    }

    // Records the query, then returns the scripted error if one is set. Otherwise it starts just
    // after the version whose id equals q.after, or at the newest when there is none, and takes up
    // to q.limit versions. An unknown after id runs start to the end and gives an empty page.
    std::expected<Page, ReadError> read_page(PageQuery const& q) override
    {
        page_queries.push_back(q);
        if (page_error)
            return std::unexpected(*page_error);
        Page page;
        std::size_t start = 0;
        if (q.after)
            while (start < versions.size() && versions[start++].id != *q.after) { }
        for (auto i = start; i < versions.size() && page.versions.size() < q.limit; ++i)
            page.versions.push_back(versions[i]);
        page.total_versions = versions.size();
        if (!versions.empty())
            page.current_revision = versions.front().id;
        // next_after is set only when versions remain beyond this page: 1000 versions with limit
        // 50 and no after give versions[0..49] and next_after = versions[49].id.
        if (start + page.versions.size() < versions.size())
            page.next_after = page.versions.back().id;
        return page;
    }
    // Reading a single version always fails as Unavailable.
    std::expected<VersionRead, ReadError> read_version(VersionQuery const&) override
    {
        return std::unexpected(ReadError::Unavailable);
    }
    // Every read is recorded; a scripted error for an id wins over stored content.
    std::expected<std::string, ReadError> read_content(std::string_view id) override
    {
        content_reads.emplace_back(id);
        if (auto e = content_errors.find(std::string(id)); e != content_errors.end())
            return std::unexpected(e->second);
        if (auto c = contents.find(std::string(id)); c != contents.end())
            return c->second;
        return std::unexpected(ReadError::NoContent);
    }
    // Counts each review and answers with the_review unless review_error is set.
    std::expected<RestoreReview, Outcome> review() override
    {
        ++reviews;
        if (review_error)
            return std::unexpected(*review_error);
        return the_review;
    }
    // Records every request; a scripted outcome is returned without changing the history.
    Outcome restore(RestoreRequest const& r) override
    {
        requests.push_back(r);
        if (restore_outcome)
            return *restore_outcome;
        // Every operation lands as a new head with the content it brings back.
        std::string content;
        // A restore brings back the target's content, and an unknown target gives empty content;
        // any other operation brings back "operation N\n", where N counts the requests so far, so
        // the third request gives "operation 3\n".
        if (r.operation == RestoreOperation::Restore)
            content = contents[r.target_id];
        else
            content = "operation " + std::to_string(requests.size()) + "\n";
        // The new head has provenance "Restore" and the request's target id as restored_from.
        add("Restore", content, r.target_id);
        // Applied, carrying back the request's intent id, which undo then targets.
        return Outcome { .kind = OutcomeKind::Applied, .intent_id = r.intent_id };
    }
    // Any outcome query answers with a default Outcome.
    Outcome result(std::string_view) override { return Outcome {}; }

    std::vector<Version> versions;
    std::map<std::string, std::string> contents;
    std::map<std::string, ReadError> content_errors;
    std::optional<ReadError> page_error;
    std::optional<Outcome> review_error;
    std::optional<Outcome> restore_outcome;
    RestoreReview the_review { "ws", "mount", "record", digest_of(7) };
    // The recorded queries, content reads and requests let tests check what the mode asked for and
    // how often.
    std::vector<PageQuery> page_queries;
    std::vector<std::string> content_reads;
    std::vector<RestoreRequest> requests;
    int reviews = 0;
};

// A source whose target is the fake; display names known only for the person 0x10….
inline std::unique_ptr<HistorySource> make_source(std::shared_ptr<FakeTransport> transport, bool names = true)
{
    Presentation presentation;
    // With names off, no display_name function is set at all.
    if (names)
        presentation.display_name = [](Digest const& person) {
            return person == digest_of(0x10) ? std::string("Ada") : std::string();
        };
    // Text lookups return the id unchanged.
    presentation.text = [](std::string_view id) { return std::string(id); };
    auto source = std::make_unique<HistorySource>("selected-file", "Selected file",
        [](std::string_view id, PreviewInput const& input) {
            Preview p { "File revision " + std::string(id), {} };
            if (auto const* bytes = std::get_if<std::string_view>(&input))
                p.body = std::string(*bytes);
            else if (std::holds_alternative<NoContentReference>(input))
                p.body = "no content reference";
            else
                p.body = "error " + std::string(read_error_name(std::get<ReadError>(input)));
            return p;
        },
        std::move(presentation));
    // With no transport the source has no target.
    if (transport)
        source->set_target(Target { "t1", "/work/notes.txt", "record", std::move(transport) });
    return source;
}

}
