#include "support/public_suffix.hpp"

#include <libpsl.h>

#include <string>

namespace orvel::support {

bool is_public_suffix(std::string_view domain) {
  // The list compiled into the library: nothing is read at run time. The
  // context is immutable, so concurrent queries are safe.
  const psl_ctx_t* list = psl_builtin();
  const std::string name(domain);
  if (list == nullptr) return true;  // without a list, grant nothing wider
  return psl_is_public_suffix(list, name.c_str()) != 0;
}

}  // namespace orvel::support
