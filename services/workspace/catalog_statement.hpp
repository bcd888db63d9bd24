// One prepared SQLite statement of the catalog, finalized on every path, with typed binds and columns.
#pragma once

#include "ids.hpp"
#include "record.hpp"
#include "result.hpp"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace workspace {

// One prepared statement, finalized on every path.
class Statement {
public:
    // The prepare result is kept in m_rc. On failure SQLite leaves m_stmt null, and finalizing a
    // null statement does nothing, so the destructor still runs without harm. Callers check ok()
    // before they step.
    Statement(sqlite3* db, char const* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    sqlite3_stmt* get() const { return m_stmt; }

    template <std::size_t N>
    void blob(int i, std::array<std::uint8_t, N> const& v) { sqlite3_bind_blob(m_stmt, i, v.data(), N, SQLITE_TRANSIENT); }
    template <std::size_t N>
    void blob(int i, std::optional<std::array<std::uint8_t, N>> const& v)
    {
        if (v)
            blob(i, *v);
        else
            sqlite3_bind_null(m_stmt, i);
    }
    // The length comes from size(), so embedded NUL bytes are kept. The string is copied at bind
    // time.
    void text(int i, std::string const& v) { sqlite3_bind_text(m_stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    // Binds the string's bytes as a BLOB, the form used for packed id lists.
    void raw(int i, std::string const& v) { sqlite3_bind_blob(m_stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void integer(int i, std::int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    template <class T>
    void opt_integer(int i, std::optional<T> const& v)
    {
        // Casts to int64. A u64 above INT64_MAX is stored as a negative number, and col_opt_int's
        // cast gives back the same bits.
        if (v)
            integer(i, std::int64_t(*v));
        else
            sqlite3_bind_null(m_stmt, i);
    }
    void opt_text(int i, std::optional<std::string> const& v)
    {
        if (v)
            text(i, *v);
        else
            sqlite3_bind_null(m_stmt, i);
    }
    int step() { return sqlite3_step(m_stmt); }

    template <std::size_t N>
    std::optional<std::array<std::uint8_t, N>> col_blob(int i) const
    {
        // Hands the column's pointer and size to bytes_from_blob, which decides whether they make
        // an N-byte array.
        return bytes_from_blob<N>(sqlite3_column_blob(m_stmt, i), sqlite3_column_bytes(m_stmt, i));
    }
    std::string col_text(int i) const
    {
        // Reads through column_blob, so TEXT and BLOB columns both come back byte for byte. NULL
        // gives an empty string, so NULL and empty text look the same.
        auto const* p = static_cast<char const*>(sqlite3_column_blob(m_stmt, i));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(m_stmt, i))) : std::string();
    }
    bool col_null(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
    std::int64_t col_int(int i) const { return sqlite3_column_int64(m_stmt, i); }
    template <class T>
    std::optional<T> col_opt_int(int i) const
    {
        // NULL becomes nullopt. Any other value goes through T's cast: a stored -1 read as
        // std::uint64_t is 2^64−1.
        return col_null(i) ? std::nullopt : std::optional<T>(T(col_int(i)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    // Starts as an error, so ok() is true only after a successful prepare.
    int m_rc = SQLITE_ERROR;
};

// Row helpers shared by the catalog's files.
Version version_from_row(Statement const& s);
[[nodiscard]] Result<void> save_conflict_row(sqlite3* db, Conflict const& c);
[[nodiscard]] Result<void> save_intent_row(sqlite3* db, RestoreIntent const& r);
[[nodiscard]] Result<void> add_outbox_row(sqlite3* db, Id const& record, std::optional<Id> const& version,
    std::string const& entry);

}
