// The share grants of the catalog: loaded at start, each change written as the whole row.
#include "catalog.hpp"
#include "sqlite_statement.hpp"

namespace workspace {

// Reads every grant in creation order, with rowid breaking ties between equal times. An id,
// record, person or secret column that col_blob cannot turn into a value of the right size falls
// back to a default-constructed Id or Digest rather than failing the load.
Result<std::vector<Grant>> Catalog::load_grants()
{
    Statement s(m_db, "SELECT id, record, link, person, devices, permission, expires_at_ms, max_redemptions, "
                      "redemptions, revoked, secret_hash, created_ms FROM grants ORDER BY created_ms, rowid");
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    std::vector<Grant> out;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        Grant g;
        g.id = s.col_blob<16>(0).value_or(Id {});
        g.record = s.col_blob<16>(1).value_or(Id {});
        g.link = s.col_int(2) != 0;
        g.person = s.col_blob<32>(3).value_or(Digest {});
        std::string const devices = s.col_text(4);
        // The devices column holds 32-byte device digests packed back to back. Only whole 32-byte
        // pieces are taken, so 70 bytes give two devices and the last 6 bytes are ignored.
        for (std::size_t i = 0; i + 32 <= devices.size(); i += 32)
            g.devices.push_back(*bytes_from_blob<32>(devices.data() + i, 32));
        // Only a stored 1 reads as permission 1; every other stored value reads as 0.
        g.permission = s.col_int(5) == 1 ? 1 : 0;
        g.expires_at_ms = s.col_opt_int<std::uint64_t>(6);
        g.max_redemptions = s.col_opt_int<std::uint32_t>(7);
        g.redemptions = std::uint32_t(s.col_int(8));
        g.revoked = s.col_int(9) != 0;
        g.secret_hash = s.col_blob<32>(10).value_or(Digest {});
        g.created_ms = std::uint64_t(s.col_int(11));
        out.push_back(std::move(g));
    }
    if (rc != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return out;
}

Result<void> Catalog::save_grant(Grant const& g)
{
    // Held from prepare to step, so this single-statement write runs between another thread's
    // transactions on the shared connection, never inside one.
    std::lock_guard transaction(m_transaction);
    Statement s(m_db, "INSERT OR REPLACE INTO grants(id, record, link, person, devices, permission, expires_at_ms, "
                      "max_redemptions, redemptions, revoked, secret_hash, created_ms) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    std::string devices;
    // Packs the device digests in the same back-to-back layout that load_grants splits at 32-byte
    // steps.
    for (auto const& d : g.devices)
        devices.append(reinterpret_cast<char const*>(d.data()), d.size());
    s.blob(1, g.id);
    s.blob(2, g.record);
    s.integer(3, g.link);
    s.blob(4, g.person);
    s.raw(5, devices);
    s.integer(6, g.permission);
    // u64 values keep their bits through SQLite's signed integers.
    s.opt_integer(7, g.expires_at_ms);
    s.opt_integer(8, g.max_redemptions);
    s.integer(9, g.redemptions);
    s.integer(10, g.revoked);
    s.blob(11, g.secret_hash);
    // Stored as signed; load_grants casts it back to u64, so the bits survive the round trip.
    s.integer(12, std::int64_t(g.created_ms));
    if (s.step() != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return {};
}

}
