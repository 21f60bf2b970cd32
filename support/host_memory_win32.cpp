// Large tables on Windows: left to the usual pages, since its large pages need a privilege that
// a door's account does not have.
#include "support/host_native.h"

namespace ploven::host::native {

void advise_large_pages(void*, std::size_t) {}

}  // namespace ploven::host::native
