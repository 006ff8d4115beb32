// Holds a stateless facade instance that is never destroyed: threads still
// running at exit (a search thread left behind, a death test's child) may
// call the facade while static objects go away, and its destruction would
// change nothing but the object's own type.
#pragma once

namespace ZRWinApi {

template <typename T>
union CUndestroyed {
    constexpr CUndestroyed() : value() {}
    ~CUndestroyed() {}
    T value;
};

}  // namespace ZRWinApi
