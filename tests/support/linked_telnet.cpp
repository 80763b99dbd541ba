// LinkedTelnetCalls.
#include "support/linked_telnet.h"

namespace kerblo::testing {

const TelnetCalls& LinkedTelnetCalls() {
  // The functions are matched by position, so their order must be that of the members of
  // TelnetCalls.
  static const TelnetCalls calls{&telnet_init, &telnet_free,      &telnet_recv,
                                 &telnet_send, &telnet_negotiate, &telnet_ttype_send};
  return calls;
}

}  // namespace kerblo::testing
