// Stands in for platform/ui/result.hpp in the fuzz build, which puts this folder first on the
// include path.
#pragma once

#include <string>

// clang 14 with libstdc++ 12 has no std::expected. Decoders compiled into the
// fuzz targets need only this much of it: a value or an error text, tested and read.
#include <optional>
#include <utility>
#include <variant>

namespace platform {

struct ErrorText {
    std::string text;
};

inline ErrorText error(std::string text) { return { std::move(text) }; }

template <class T>
class Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(ErrorText e)
        : m_state(std::in_place_index<1>, std::move(e.text))
    {
    }
    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return std::get<0>(m_state); }
    T const& operator*() const { return std::get<0>(m_state); }
    T* operator->() { return &std::get<0>(m_state); }
    T const* operator->() const { return &std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    std::string const& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, std::string> m_state;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(ErrorText e)
        : m_error(std::move(e.text))
    {
    }
    bool has_value() const { return !m_error; }
    explicit operator bool() const { return has_value(); }
    std::string const& error() const { return *m_error; }

private:
    std::optional<std::string> m_error;
};

}

