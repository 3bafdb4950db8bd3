#include "director/node_environment.hpp"

#include <cstdlib>
#include <string>

namespace zembrook {

void clear_node_code_variables() {
    for (auto name : kNodeCodeVariables) ::unsetenv(std::string(name).c_str());
}

}  // namespace zembrook
