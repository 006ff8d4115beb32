// The one shape of every owner of a system resource: it closes what it holds
// through a facade when dropped, moves but never copies, so a resource given
// up on several paths is closed exactly once. UniqueFd.h, UniqueHandle.h and
// UniqueSocket.h name the value held and how its facade tells and closes one.
#pragma once

namespace ZRWinApi {

// TTraits: `Value`, `None()` (what an empty owner holds), `IsValid(value)`
// and `Close(value)` (false, with the facade's error, when that failed).
template <typename TTraits>
class TUniqueResource {
public:
    using Value = typename TTraits::Value;

    TUniqueResource() = default;
    explicit TUniqueResource(Value value) : m_value(value) {}
    TUniqueResource(TUniqueResource&& other) noexcept : m_value(other.Release()) {}
    TUniqueResource& operator=(TUniqueResource&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    TUniqueResource(const TUniqueResource&) = delete;
    TUniqueResource& operator=(const TUniqueResource&) = delete;
    ~TUniqueResource() { Reset(); }

    Value Get() const { return m_value; }
    bool IsValid() const { return TTraits::IsValid(m_value); }
    // Gives the resource up without closing it.
    Value Release()
    {
        const Value value = m_value;
        m_value = TTraits::None();
        return value;
    }
    // Closes the resource held (if any) and holds `value`.
    void Reset(Value value = TTraits::None())
    {
        Close();
        m_value = value;
    }
    // Closes the resource now; false when the close reported a failure.
    bool Close()
    {
        const Value value = Release();
        return !TTraits::IsValid(value) || TTraits::Close(value);
    }

private:
    Value m_value = TTraits::None();
};

}  // namespace ZRWinApi
