#pragma once
// Compressed test bodies: gzip members and zlib streams made with zlib itself.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quellmark::testing {

/// `text` deflated with the given window bits: 31 frames it as gzip, 15 as zlib.
inline std::string deflatedText(std::string_view text, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("zlib could not start a stream");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("zlib could not finish a stream");
    }
    return out;
}

inline std::string gzipOf(std::string_view text) {
    return deflatedText(text, 15 + 16);
}

inline std::string zlibOf(std::string_view text) {
    return deflatedText(text, 15);
}

}  // namespace quellmark::testing
