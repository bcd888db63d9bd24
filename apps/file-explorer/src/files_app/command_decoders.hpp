// Payload decoders of the invocations that carry more than an operation name: each turns an
// untrusted payload into a call, or into the plain English answer that refuses it.
#pragma once

#include "files_app/command_table.hpp"

namespace file_explorer::files_app::decoders {

Decoded open(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded reveal(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded rename(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded new_folder(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded new_from_template(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded share_link(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded remote_account(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded nearby_send(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded nearby_decide(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded nearby_retry(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded nearby_cancel(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded add_favourite(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded remove_favourite(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded only_in_trash(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded trash(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded resolve_conflict(ExplorerController const& c, Invocation const& in, CommandCall call);
Decoded history_activity(ExplorerController const& c, Invocation const& in, CommandCall call);
// Operations published for panels that are not wired in yet.
Decoded not_applied(ExplorerController const& c, Invocation const& in, CommandCall call);

}
