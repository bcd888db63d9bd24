/*
 * Builds a row's remembered identity and matches rows against it, by record id when the identity
 * has one, else by path.
 */
#include "model/file_entry.hpp"

namespace file_explorer::model {

EntryIdentity identity_of(FileEntry const& entry)
{
    return EntryIdentity { entry.record_id, entry.path };
}

bool matches(EntryIdentity const& identity, FileEntry const& entry)
{
    if (identity.record_id)
        return entry.record_id == identity.record_id;
    return entry.path == identity.path;
}

}
