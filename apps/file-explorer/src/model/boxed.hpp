// An optional value kept on the heap, so rows that rarely carry a large record stay small.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <utility>

namespace file_explorer::model {

// Reads like std::optional (bool test, *, ->, has_value, reset, emplace) and copies its value.
template <class T>
class Boxed {
public:
    // Empty by default. std::nullopt and an empty std::optional also give an empty box, and the
    // constructors from T and std::optional<T> are implicit.
    Boxed() = default;
    Boxed(std::nullopt_t) { }
    Boxed(T value)
        : m_value(std::make_unique<T>(std::move(value)))
    {
    }
    Boxed(std::optional<T> value)
    {
        if (value)
            m_value = std::make_unique<T>(std::move(*value));
    }
    // Copies allocate a new T, so two boxes never share a value; moves transfer the pointer and
    // leave the source empty.
    Boxed(Boxed const& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    {
    }
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed const& other)
    {
        // Self-assignment leaves the value untouched.
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*()
    {
        // Precondition: the box holds a value; the assert checks it only in builds with assertions
        // enabled.
        assert(m_value);
        return *m_value;
    }
    T const& operator*() const
    {
        assert(m_value);
        return *m_value;
    }
    T* operator->() { return &**this; }
    T const* operator->() const { return &**this; }
    T const& value() const { return **this; }
    void reset() { m_value.reset(); }
    template <class... Args>
    T& emplace(Args&&... args)
    {
        // Any earlier value is replaced and destroyed.
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    std::optional<T> to_optional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(Boxed const& a, Boxed const& b)
    {
        // Two empty boxes are equal, an empty box and a full one never are, and two full boxes
        // compare their values with T's ==.
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }
    friend bool operator==(Boxed const& a, std::optional<T> const& b)
    {
        if (!a.m_value || !b)
            return !a.m_value && !b;
        return *a.m_value == *b;
    }
    friend bool operator==(Boxed const& a, std::nullopt_t) { return !a.m_value; }

private:
    std::unique_ptr<T> m_value;
};

}
