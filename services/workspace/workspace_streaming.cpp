// Fetches that serve readers while they run: a not-resident file with a known chunk list is copied on a
// thread of its own, and each read waits only for the chunks it covers.
#include "streamed_fetch.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <unistd.h>

namespace workspace {

std::shared_ptr<StreamedFetch> Workspace::start_streamed_fetch(Ino ino)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n || n->kind != Kind::File || n->resident || m_stopping)
        return nullptr;
    if (n->stream)
        return n->stream;
    // Everything else takes the whole-file path, which also reports every failure: no content, a
    // replica out of reach or failing on request, a WebDAV replica (it downloads before it answers),
    // a local copy, a missing or damaged chunk list.
    if (n->fetching || !n->content || n->size == 0 || !m_replica || !m_replica_reachable || m_fail_next_fetch
        || is_replica_url(m_options.replica->native()) || m_content->has_object(*n->content))
        return nullptr;
    auto list = m_content->chunk_list(*n->content);
    if (!list || list->length != n->size)
        return nullptr;
    auto source = m_replica->open(*n->content);
    if (!source)
        return nullptr;
    auto partial = m_content->begin_partial(n->id, n->size);
    if (!partial) {
        ::close(*source);
        spdlog::warn("{}: {}", path_of(*n), partial.error());
        return nullptr;
    }
    auto stream = std::make_shared<StreamedFetch>(std::move(*list), *source, std::move(*partial));
    n->fetching = true;
    n->stream = stream;
    n->transfer.phase = Phase::Downloading;
    n->transfer.completed = 0;
    n->transfer.total = n->size;
    m_fetchers.remove_if([](Fetcher& f) {
        if (!f.done)
            return false;
        f.thread.join();
        return true;
    });
    Fetcher& fetcher = m_fetchers.emplace_back();
    fetcher.thread = std::thread([this, ino, stream, &fetcher] { run_streamed_fetch(ino, stream, fetcher); });
    return stream;
}

void Workspace::run_streamed_fetch(Ino ino, std::shared_ptr<StreamedFetch> stream, Fetcher& self)
{
    Node* n;
    Id id;
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        n = node(ino);
        id = n->id;
        path = path_of(*n);
    }
    auto got = stream->run([&](std::uint64_t done) {
        transfer_progress(*n, done);
        return true;
    });
    if (got)
        got = m_content->settle_partial(id, stream->partial());
    // Nothing unverified becomes the working file.
    if (!got)
        ::unlink(stream->partial().path.c_str());
    {
        std::lock_guard lock(m_mutex);
        n->stream.reset();
        settle_fetch(*n, got, path, !m_stopping);
    }
    // Readers still waiting hear of the end once it is recorded for the projections.
    if (got)
        stream->complete();
    else
        stream->abandon(got.error());
    std::lock_guard lock(m_mutex);
    self.done = true;
}

}
