/*
 * Runs one remote request from start to finish. It builds an accounts service from the paths,
 * opens a WebDAV client for the request's account and checks the argument count. It then
 * dispatches on the operation name and folds the client's result into a RemoteOutcome whose error
 * stays empty on success.
 */
#include "remote/remote_operation.hpp"

#include "remote/webdav_client.hpp"

namespace file_explorer::remote {

// Unknown names give nullopt, which never equals a size, so run_remote_operation turns any unknown
// operation into Failed.
std::optional<std::size_t> remote_argument_count(std::string_view operation)
{
    if (operation == "browse")
        return 0;
    if (operation == "create-folder" || operation == "download" || operation == "delete")
        return 1;
    if (operation == "rename")
        return 2;
    return std::nullopt;
}

RemoteOutcome run_remote_operation(platform::services::accounts::AccountsPaths const& paths,
    RemoteRequest const& request, TransportLimits limits)
{
    platform::services::accounts::AccountsService const service(paths);
    auto client = WebDavClient::open(service, request.account_id, limits);
    if (!client)
        return { .error = client.error() };
    auto const& args = request.arguments;
    // This runs after the client is opened, so a bad account reports its own error even for a
    // malformed request; past this check the final else branch can only be a download.
    if (remote_argument_count(request.operation) != args.size())
        return { .error = RemoteErrorKind::Failed };
    RemoteOutcome outcome;
    auto note = [&](RemoteResult<void> done) {
        if (!done)
            outcome.error = done.error();
    };
    if (request.operation == "browse") {
        auto entries = (*client)->list("");
        if (entries)
            outcome.entries = std::move(*entries);
        else
            outcome.error = entries.error();
    } else if (request.operation == "create-folder") {
        note((*client)->make_collection(args[0]));
    } else if (request.operation == "rename") {
        note((*client)->rename(args[0], args[1]));
    } else if (request.operation == "delete") {
        note((*client)->remove(args[0]));
    } else {
        auto path = (*client)->download(args[0], request.download_folder);
        if (path)
            outcome.downloaded = std::move(*path);
        else
            outcome.error = path.error();
    }
    return outcome;
}

}
