/*
 * Starts a workspace's share server and received-file server on their sockets in the store. Each
 * server gets a context of callbacks into the workspace and a ready-made refusal for frames that
 * are too large.
 */
#include "sharing_services.hpp"

#include "received_service.hpp"
#include "share_service.hpp"
#include "share_sockets.hpp"

namespace workspace {

namespace wire = file_explorer::wire;

Result<SharingServices> start_sharing(Workspace& ws, std::filesystem::path const& mount)
{
    // The callbacks hold `ws` by reference, so the workspace must outlive the returned servers.
    ShareContext share { ws.grants(),
        [&ws](Id const& record) -> std::optional<Kind> {
            auto item = ws.shared_item(record);
            return item ? std::optional<Kind>(item->kind) : std::nullopt;
        },
        ws.person(), [] { return now_ms(); } };
    ReceivedContext received { ws.grants(),
        [&ws, mount = std::filesystem::absolute(mount)](Id const& record) -> std::expected<std::string, wire::ReceivedRefusal> {
            auto item = ws.shared_item(record);
            if (!item || item->kind != Kind::File)
                return std::unexpected(wire::ReceivedRefusal::NotFound);
            // relative_path drops the root of the item's path so that it lands below the mount,
            // which was made absolute once, when the callback was built.
            return materialise_received(mount, std::filesystem::path(item->path).relative_path());
        },
        [] { return now_ms(); } };
    SharingServices services;
    auto share_server = FramedServer::start(
        share_socket_path(ws.store()), [share](auto body) { return answer_share_request(body, share); },
        wire::encode_share_response(wire::ShareRefused { wire::ShareRefusal::FrameTooLarge }));
    if (!share_server)
        return std::unexpected(share_server.error());
    services.share = std::move(*share_server);
    auto received_server = FramedServer::start(
        received_socket_path(ws.store()), [received](auto body) { return answer_received_request(body, received); },
        wire::encode_received_response(wire::ReceivedRefused { wire::ReceivedRefusal::FrameTooLarge }));
    // On this failure, the share server already held in `services` is released as the function
    // returns.
    if (!received_server)
        return std::unexpected(received_server.error());
    services.received = std::move(*received_server);
    return services;
}

}
