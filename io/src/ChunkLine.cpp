/*
 * Finds and parses the size line of a chunked body: the end search scans at most kLongestChunkLine
 * bytes, and the parse reads hex digits under a limit.
 */
#include "ChunkLine.h"

#include <algorithm>

namespace ZRIOStack {

size_t FindChunkLineEnd(std::string_view bytes, size_t from, bool& tooLong)
{
    tooLong = false;
    const size_t window = std::min(bytes.size(), from + kLongestChunkLine);
    for (size_t i = from; i + 1 < window; ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') return i;
    // Only a full 4096-byte window without CR LF is too long; a shorter one may still end once
    // more bytes arrive.
    tooLong = window - from >= kLongestChunkLine;
    return std::string_view::npos;
}

bool ParseChunkSize(std::string_view line, size_t limit, size_t& size)
{
    size = 0;
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Checked before multiplying so size cannot wrap; a final digit may still pass limit,
        // which the last check catches.
        if (size > (limit >> 4)) return false;
        size = size * 16 + static_cast<size_t>(digit);
    }
    return size <= limit;
}

}  // namespace ZRIOStack
