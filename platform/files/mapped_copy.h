// A copy into a shared mapping of a file that survives the file failing underneath it.
//
// Writing through a shared mapping costs no system call, but a page the kernel cannot give
// (the file cut short by a program that takes no lock, a page that cannot be read back from a
// failing disk, a block that cannot be allocated on a full one) is reported as SIGBUS, which
// would end the program. A copy made here stops at such a page and reports it instead; the
// caller treats it as a failed write.
//
// The SIGBUS handler is installed with the first copy and stays; a SIGBUS that does not come
// from a copy of this thread goes to the handler that was there before (or ends the program,
// as it would have).
#pragma once
#include <cstddef>

namespace lume {

// Moves n bytes from src to dst as memmove does (the two may overlap), dst - and src, when
// the bytes are moved inside the file - in a shared file mapping. false when a page could not
// be read or written: the move has stopped part way.
bool moveInMapping(char* dst, const char* src, std::size_t n);

}  // namespace lume
