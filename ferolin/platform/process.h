// Settings of the whole process, made once by each program's main before any work.
#pragma once

namespace ferolin {

// Process settings for large work: the limit of open files raised to what the system allows
// (merging keeps every input open), large buffers kept by the allocator instead of being
// mapped and faulted in anew each time they grow, and files beyond the size limit refused
// with an error instead of a signal.
void prepare_process();

}  // namespace ferolin
