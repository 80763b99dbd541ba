// Relays a connection to a socket inside this process (one end of a socket
// pair whose other end a library serves), the connection's bytes through a
// filter on the way in, the inner side's as they are on the way out. Run on a
// thread of its own; it ends when the inner side closes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kerblo {

// filter appends what may pass of the bytes to out; false stops the
// connection's bytes from being read any more (out is still written). When the
// connection ends, the inner side reads end of file; when the inner side
// ends, the connection is shut down both ways (and left open for its owner to
// close); a connection that takes nothing for 10 s is written to no more.
// Blocks every signal on the calling thread, so that they reach the
// process's main thread.
void RelayThroughFilter(int outside_fd, int inside_fd,
                        const std::function<bool(std::string_view, std::string&)>& filter);

}  // namespace kerblo
