// Stands in for remote/remote_error.hpp in the fuzz build, which puts the compat folder first on
// the include path: clang 14 with libstdc++ 12 has no std::expected, and the listing parser needs
// only a value or a failure kind, tested and read.
#pragma once

#include "remote/remote_error_kind.hpp"

#include <utility>
#include <variant>

namespace file_explorer::remote {

struct RemoteFailure {
    RemoteErrorKind kind;
};

inline RemoteFailure fail(RemoteErrorKind kind) { return { kind }; }

template <class T>
class RemoteResult {
public:
    RemoteResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    RemoteResult(RemoteFailure failure)
        : m_state(std::in_place_index<1>, failure.kind)
    {
    }
    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return std::get<0>(m_state); }
    T const& operator*() const { return std::get<0>(m_state); }
    T* operator->() { return &std::get<0>(m_state); }
    T const* operator->() const { return &std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    RemoteErrorKind error() const { return std::get<1>(m_state); }

private:
    std::variant<T, RemoteErrorKind> m_state;
};

}
