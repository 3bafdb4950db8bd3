#include "app/application_run.hpp"

#include <cstdio>
#include <cstdlib>

namespace zembrook {

void run_application(int, char**) {
    std::fputs("zembrook-desktop: the application window is not available in this build\n", stderr);
    std::exit(1);
}

}  // namespace zembrook
