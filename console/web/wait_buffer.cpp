// Room for a read that waits in a page: the page (web/terminal.js) has
// Asyncify save the program's stack here while the read's input is typed, and
// restore it from here when the read returns. A static buffer, not the heap,
// which the page cannot reach without a call of the C library's allocator.
#include <cstddef>

namespace {

// The deepest wait is scanf's read, a dozen frames of stdio below main.
alignas(16) unsigned char wait_buffer[16 * 1024];

} // namespace

extern "C" {

__attribute__((export_name("console_web_wait_buffer"))) void *console_web_wait_buffer()
{
    return wait_buffer;
}

__attribute__((export_name("console_web_wait_buffer_size"))) std::size_t console_web_wait_buffer_size()
{
    return sizeof wait_buffer;
}

} // extern "C"
