/*
 * Collects characters until a newline, then hands the sink the line without it, since the sink
 * adds its own.
 */
#include "standin/runner/outputs/line_sink_stream.h"

namespace standin {

LineSinkBuffer::~LineSinkBuffer() {
    if (!pending_.empty()) {
        sink_.write(pending_, priority_);
    }
}

void LineSinkBuffer::put(char character) {
    if (character == '\n') {
        sink_.write(pending_, priority_);
        pending_.clear();
        return;
    }
    pending_ += character;
}

// No put area is set, so single characters arrive here; not_eof keeps the result from reading as a
// failure.
LineSinkBuffer::int_type LineSinkBuffer::overflow(int_type character) {
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        put(traits_type::to_char_type(character));
    }
    return traits_type::not_eof(character);
}

std::streamsize LineSinkBuffer::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        put(text[i]);
    }
    return count;
}

}  // namespace standin
