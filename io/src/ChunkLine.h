// The size line of a chunked body, read one way by the HTTP reader and by
// the trace masker, which must take the same bytes for framing.
#pragma once

#include <cstddef>
#include <string_view>

namespace ZRIOStack {

// A size line ends with CR LF within this many bytes of its start (the
// reader's line buffer), CR LF included.
constexpr size_t kLongestChunkLine = 4096;

// The offset of the CR LF that ends the line starting at `from` in `bytes`;
// npos when `bytes` holds no CR LF there within kLongestChunkLine bytes of
// `from` (`tooLong` then tells whether more bytes cannot make one).
size_t FindChunkLineEnd(std::string_view bytes, size_t from, bool& tooLong);

// The chunk size of a size line (without its CR LF): blanks, hex digits,
// and whatever follows them, which is ignored (an extension with or
// without ';'; no digit at all is size 0). False when the size is above
// `limit`.
bool ParseChunkSize(std::string_view line, size_t limit, size_t& size);

}  // namespace ZRIOStack
